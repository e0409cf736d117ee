// The fixture of the store's send tests: the store on a virtual clock
// (StoreOnVirtualClockTest), connected; and a recorder of the completions a
// send hands back.
#ifndef TESTS_SUPPORT_SESSION_STORE_SENDING_STORE_TEST_H_
#define TESTS_SUPPORT_SESSION_STORE_SENDING_STORE_TEST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/session_store/store_on_virtual_clock.h"

class SendingStoreTest : public StoreOnVirtualClockTest {
 protected:
  using Result = std::pair<int64_t, bool>;  // (code, failed)

  SendingStoreTest() {
    store().connectionState.set("正常连接");
    posts_ = 0;
  }

  RecordingNativeIMBridge& bridge() { return *deps_.bridge; }
  RecordingIMService& im() { return deps_.im; }

  // A completion that records each call into results_.
  QuorvelIMCompletion record() {
    return [results = results_](int64_t code, bool failed) { results->emplace_back(code, failed); };
  }
  const std::vector<Result>& results() const { return *results_; }

  // The content of the latest IM send of that name, as its class.
  template <typename Content>
  std::shared_ptr<Content> sent(const std::string& call = "send") {
    RecordedCall* last = im().log.last(call);
    if (last == nullptr) return nullptr;
    return std::dynamic_pointer_cast<Content>(last->arg<std::shared_ptr<QuorvelMessageContent>>(1));
  }

  static QuorvelConversationItem Chat(int64_t type = 0, const std::string& target = "peer") {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = target;
    return item;
  }
  static QuorvelDisplayMessage Message(const std::string& id, int64_t messageId, int64_t sentAt,
                                       bool isOutgoing = true, int64_t status = 1) {
    QuorvelDisplayMessage message;
    message.id = id;
    message.messageId = messageId;
    message.sentAt = sentAt;
    message.isOutgoing = isOutgoing;
    message.status = status;
    return message;
  }

  std::shared_ptr<std::vector<Result>> results_ = std::make_shared<std::vector<Result>>();
};

#endif  // TESTS_SUPPORT_SESSION_STORE_SENDING_STORE_TEST_H_
