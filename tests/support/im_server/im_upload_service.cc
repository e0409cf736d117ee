/*
 * Answers token requests on two topics with one shared handler, recording what was asked before it
 * replies. The constructor registers a closure that holds the state by shared_ptr, and the setters
 * and the request log work on that same state under its mutex. A new token or status therefore
 * applies to the answers built after it is set.
 */
#include "tests/support/im_server/im_upload_service.h"

#include "tests/support/im_server/im_schema.h"

namespace qtest::im {

ImUploadService::ImUploadService(ImTestServer& server, const ImUploadToken& token)
    : state_(std::make_shared<State>()) {
  state_->token = token;
  std::shared_ptr<State> state = state_;
  auto handler = [state](const ImRequest& request) { return Answer(*state, request); };
  server.Handle("GMUT", handler);
  server.Handle("GQNUT", handler);
}

void ImUploadService::SetToken(const ImUploadToken& token) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->token = token;
}

void ImUploadService::SetStatus(uint8_t status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->status = status;
}

std::vector<ImTokenRequest> ImUploadService::requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

ImAnswer ImUploadService::Answer(State& state, const ImRequest& request) {
  ImTokenRequest asked;
  asked.topic = request.topic;
  asked.user = request.user;
  if (request.topic == "GQNUT") {
    asked.readable = request.readable && request.payload.size() == 4;
    if (asked.readable) {
      uint32_t bits = 0;
      // Walks from the last byte down, so payload[0] ends up lowest: bytes 02 01 00 00 give 0x102,
      // or 258. FF FF FF FF becomes -1 through the int32_t cast.
      for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(request.payload[i]);
      asked.media_type = static_cast<int32_t>(bits);
    }
  } else if (auto parsed = PbMessage::Parse("GetUploadTokenRequest", request.payload)) {
    asked.readable = request.readable;
    asked.media_type = parsed->Int("media_type");
    asked.media_path = parsed->Str("media_path");
  }
  std::lock_guard<std::mutex> lock(state.mutex);
  // Recorded before the status check, so refused and unreadable requests appear in the log too.
  state.requests.push_back(asked);
  if (state.status != kStatusOk) return ImAnswer{state.status, ""};
  PbMessage result("GetUploadTokenResult");
  result.Set("download_domain", state.token.download_domain)
      .Set("token", state.token.token)
      .Set("upload_host", state.token.upload_host)
      .Set("upload_port", state.token.upload_port);
  return ImAnswer{kStatusOk, result.Bytes()};
}

}  // namespace qtest::im
