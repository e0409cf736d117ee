// Feeds arbitrary bytes to the dev server's request reader and every request
// it reads to the App API service, with multipart bodies among them: nothing
// may crash, and every answer must be an envelope with a code and a message.
#include <stddef.h>
#include <stdint.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tools/dev_api/app_api_service.h"
#include "tools/dev_api/http_request.h"
#include "tools/dev_api/multipart_form.h"

namespace {

devserver::AppApiService& Service() {
  static devserver::AppApiService* service = [] {
    devserver::AppApiHooks hooks;
    hooks.enroll = [](const devserver::DevAccount& a) { return "token-" + a.user_id; };
    hooks.online = [](const std::string& id) { return id.size() % 2 == 0; };
    hooks.deliver_code = [](const std::string&, const std::string&) {};
    hooks.now_ms = [] { return int64_t{1'700'000'000'000}; };
    hooks.random_hex = [](size_t n) { return std::string(n, '7'); };
    devserver::AppApiSettings settings;
    // Every code is known, so a login can get as far as the stories.
    settings.fixed_code = "777777";
    settings.log_folder = "/tmp/dev_server_request_fuzzer_logs";
    return new devserver::AppApiService(hooks, settings);
  }();
  return *service;
}

void Check(const devserver::HttpResponse& response) {
  if (!response.stream.empty()) return;
  if (response.content_type != "application/json") return;
  nlohmann::json envelope = nlohmann::json::parse(response.body, nullptr, false);
  if (!envelope.is_object() || !envelope["code"].is_number_integer() ||
      !envelope["message"].is_string() || !envelope.contains("result")) {
    __builtin_trap();
  }
  if (envelope["code"] != 0 && !envelope["result"].is_null()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < 8 && !stream.empty(); ++i) {
    devserver::HttpRequest request;
    size_t consumed = 0;
    devserver::HttpReadStatus status = devserver::ReadHttpRequest(stream, request, consumed);
    if (status == devserver::HttpReadStatus::kIncomplete) break;
    if (status != devserver::HttpReadStatus::kOk) {
      Check(devserver::AppApiService::Reject(status));
      break;
    }
    if (consumed == 0 || consumed > stream.size()) __builtin_trap();
    // Uploads would fill the disk; their form is still read.
    devserver::ParseMultipartForm(request.Header("content-type"), request.body);
    if (request.path != "/app-api/quorvel/logs/upload" ||
        request.body.find("filename=") == std::string::npos) {
      Check(Service().Handle(request));
    }
    stream.remove_prefix(consumed);
  }
  return 0;
}
