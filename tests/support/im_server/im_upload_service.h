// Upload tokens of the IM test server: "GMUT" (a GetUploadTokenRequest, sent
// before a message's media upload) and "GQNUT" (the media type as four
// little-endian bytes, a general upload) are answered with a
// GetUploadTokenResult that names the storage server the test runs. The
// handlers share the service's state, so the server may outlive the service.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_UPLOAD_SERVICE_H_
#define TESTS_SUPPORT_IM_SERVER_IM_UPLOAD_SERVICE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/im_server/im_test_server.h"

namespace qtest::im {

struct ImUploadToken {
  std::string download_domain;
  std::string token;
  std::string upload_host = "127.0.0.1";
  int64_t upload_port = 0;
};

struct ImTokenRequest {
  std::string topic;
  std::string user;
  int64_t media_type = 0;
  std::string media_path;  // "GMUT" only
  bool readable = false;
};

class ImUploadService {
 public:
  // Installs the two handlers on |server|.
  ImUploadService(ImTestServer& server, const ImUploadToken& token);

  void SetToken(const ImUploadToken& token);
  // A status byte other than 0 answers the next requests with it and no body.
  void SetStatus(uint8_t status);
  std::vector<ImTokenRequest> requests() const;

 private:
  struct State {
    mutable std::mutex mutex;
    ImUploadToken token;
    uint8_t status = kStatusOk;
    std::vector<ImTokenRequest> requests;
  };

  static ImAnswer Answer(State& state, const ImRequest& request);

  std::shared_ptr<State> state_;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_UPLOAD_SERVICE_H_
