// What a login reads from outside: the App API's login token and the
// server's CONNACK. The first byte picks which one the rest is.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/proto/src/business/auth_token.h"
#include "core/proto/src/identify_exchange.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/stn_callback.h"

namespace {

class NoRoute : public core::stn::RouteRequester {
 public:
  void RequestRoute(bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static core::stn::IdentifyExchange* exchange = [] {
    core::proto::SetBuiltinPayloadKey("fuzz-builtin-016");
    auto* hub = new core::stn::StnCallBack();
    auto* result = new core::stn::IdentifyExchange(*hub);
    result->SetRouteRequester(new NoRoute());
    result->SetClock([] { return int64_t{1700000000000}; });
    return result;
  }();
  if (size == 0) return 0;
  uint8_t kind = data[0];
  ++data;
  --size;
  if (kind & 1) {
    AutoBuffer answer;
    AutoBuffer hash;
    answer.Write(data, size);
    exchange->OnIdentifyResponse(answer, hash);
  } else {
    std::string token(reinterpret_cast<const char*>(data), size);
    std::string password, session_key, db_key;
    core::stn::DecodeAuthToken(token, password, session_key, db_key);
  }
  return 0;
}
