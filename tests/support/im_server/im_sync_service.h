// The IM test server's sync pulls: "MP" serves the messages the server state
// keeps for the user (their uids are the versions), "UG" the user's settings
// newer than the known version (status 5 when there are none), "RCP" and
// "RDP" the delivery and read receipts newer than the known version. The
// service keeps the settings and receipts itself and moves the user's heads,
// which the next CONNACK announces; the test pushes the notices itself.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_SYNC_SERVICE_H_
#define TESTS_SUPPORT_IM_SERVER_IM_SYNC_SERVICE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/im_server/im_test_server.h"

namespace qtest::im {

// The status byte of a settings answer with nothing newer.
constexpr uint8_t kStatusNothingNewer = 5;

class ImSyncService {
 public:
  // Installs the four topics on |server|, which must outlive the service's use.
  explicit ImSyncService(ImTestServer& server);

  // Messages per "MP" answer; 100 by default.
  void SetBatchSize(size_t size);

  // Each moves the user's head of its stream and returns the new version.
  int64_t AddSetting(const std::string& user, int32_t scope, const std::string& key,
                     const std::string& value, int64_t updated_at);
  int64_t AddDelivery(const std::string& user, const std::string& sender, int64_t received_at);
  int64_t AddRead(const std::string& user, int32_t conversation_type, const std::string& target,
                  int32_t line, const std::string& reader, int64_t read_at);

  // The "MP" answer, for a test that wraps the handler.
  ImAnswer PullMessages(const ImRequest& request);

 private:
  struct Setting {
    int32_t scope = 0;
    std::string key;
    std::string value;
    int64_t updated_at = 0;
  };
  struct Delivery {
    int64_t version = 0;
    std::string sender;
    int64_t received_at = 0;
  };
  struct Read {
    int64_t version = 0;
    int32_t conversation_type = 0;
    std::string target;
    int32_t line = 0;
    std::string reader;
    int64_t read_at = 0;
  };

  ImAnswer PullSettings(const ImRequest& request);
  ImAnswer PullDeliveries(const ImRequest& request);
  ImAnswer PullReads(const ImRequest& request);

  ImTestServer& server_;
  std::mutex mutex_;
  size_t batch_size_ = 100;
  std::map<std::string, std::vector<Setting>> settings_;
  std::map<std::string, std::vector<Delivery>> deliveries_;
  std::map<std::string, std::vector<Read>> reads_;
  int64_t last_receipt_version_ = 0;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_SYNC_SERVICE_H_
