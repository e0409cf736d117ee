// For the tests of the bridge's IM operations: a bridge on the real IM
// service over the fake core and a fresh encrypted store (account "alice",
// also the network service's user, so the documents folder is
// Documents/alice under a fresh app root). The main queue runs on a virtual
// clock and every global queue is one loop that the test runs by hand, so a
// send's hop is seen step by step. Completions are written as "ok", "ok
// <value>" or "error <code>"; open sends are failed at the end, so every
// result adapter gets its final call.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGEOPERATIONS_TEST_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGEOPERATIONS_TEST_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "LegacyIM/Service/QuorvelUserSource.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "core/proto/src/db/store_test_env.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_core/fake_core.h"
#include "tests/support/fake_failure_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace qtest {

// A user directory in place of the core's, for the IM service's single
// user reads and own profile changes: answers from its table, records each
// read as "<user>" or "<user> refresh", and accepts every change at once
// (or refuses it with a chosen code). Reads through the store would ask a
// server that these tests do not run.
class RecordingUserSource : public QuorvelUserSource {
 public:
  void searchUser(const std::optional<std::string>&, int64_t, int64_t, SearchUserSuccessBlock,
                  ErrorBlock error) override {
    if (error) error(-1);
  }
  std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::optional<std::string>& userId,
                                               bool refresh) override {
    reads.push_back(userId.value_or("") + (refresh ? " refresh" : ""));
    auto it = users.find(userId.value_or(""));
    return it == users.end() ? nullptr : it->second;
  }
  void modifyMyInfo(const ProfileValues& values, SuccessBlock success, ErrorBlock error) override {
    changes.push_back(values);
    if (failChangesWith != 0) {
      if (error) error(failChangesWith);
    } else if (success) {
      success();
    }
  }

  std::map<std::string, std::shared_ptr<QuorvelUserInfo>> users;
  std::vector<std::string> reads;
  std::vector<ProfileValues> changes;
  int failChangesWith = 0;  // 0: every change is accepted
};

class NativeIMBridgeOperationsTest : public core::stn::testing::StoreTest {
 protected:
  static constexpr char kTargetURL[] = "tcp://im.example.test:1883";

  // With |manualGlobalQueues| false the process's own worker queues run.
  explicit NativeIMBridgeOperationsTest(bool manualGlobalQueues = true) {
    if (manualGlobalQueues) global_scope_.emplace(global_);
  }

  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    QuorvelNetworkService::sharedInstance().setUserId("alice");
    bridge_ = MakeBridge(&QuorvelIMService::sharedQuorvelIMService());
  }
  void TearDown() override {
    Run();
    const std::vector<FakeCore::Send> sends = core_.sends();
    for (size_t i = 0; i < sends.size(); ++i) {
      if (!finished_.count(i)) sends[i].callback->onFailure(-1);
    }
    Run();
    QuorvelIMService::sharedQuorvelIMService().setUserSource({});
    bridge_.reset();
    QuorvelNetworkService::sharedInstance().setUserId(std::nullopt);
    StoreTest::TearDown();
  }

  std::shared_ptr<QuorvelNativeIMBridge> MakeBridge(QuorvelIMService* im) {
    QuorvelNativeIMBridge::Services s;
    s.imService = im;
    s.diagnostics = capture_;
    s.notificationCenter = &center_;
    s.startLog = [] {};
    s.writeLog = [this](const std::string& line) { lines_.push_back(line); };
    auto bridge = QuorvelNativeIMBridge::create(std::move(s));
    bridge->failureReporter()->setDiagnosticTargetURL(std::string(kTargetURL));
    return bridge;
  }

  static QuorvelConversationItem Item(int64_t type, std::string target) {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = std::move(target);
    return item;
  }

  QuorvelNativeIMBridge::Completion Done() {
    return [this](std::optional<QuorvelNativeIMError> error) {
      outcomes_.push_back(error ? "error " + std::to_string(error->code) : "ok");
    };
  }
  QuorvelNativeIMBridge::Progress Fractions() {
    return [this](double f) { fractions_.push_back(f); };
  }

  // Runs the global loop and the main queue until neither has work left.
  void Run() {
    while (global_.RunUntilIdle() + main_.RunUntilIdle() > 0) {
    }
  }
  // Runs everything, then hands over the outcomes so far.
  std::vector<std::string> Outcomes() {
    Run();
    std::vector<std::string> out;
    out.swap(outcomes_);
    return out;
  }

  size_t SendCount() const { return core_.sends().size(); }
  const core::stn::TMessage Record(size_t i) const { return core_.sends().at(i).record; }
  // The sent message as the app layer would read it back.
  std::shared_ptr<QuorvelMessage> Sent(size_t i) const {
    return QuorvelCoreConversions::message(Record(i));
  }
  template <typename Content>
  std::shared_ptr<Content> SentContent(size_t i) const {
    auto message = Sent(i);
    return message ? std::dynamic_pointer_cast<Content>(message->content) : nullptr;
  }
  // The final call of send |i|: success, or the failure |code|.
  void Succeed(size_t i) {
    finished_.insert(i);
    core_.sends().at(i).callback->onSuccess(1000 + int64_t(i), 1700000000000);
    Run();
  }
  void Fail(size_t i, int code) {
    finished_.insert(i);
    core_.sends().at(i).callback->onFailure(code);
    Run();
  }
  void Progress(size_t i, int64_t sent, int64_t total) {
    core_.sends().at(i).callback->onProgress(sent, total);
    Run();
  }

  std::string Documents(const std::string& component) const {
    return platform::foundation::DocumentsDirectory() + "/alice/" + component;
  }

  TempDir home_{"native_im_bridge_ops"};
  ScopedEnv home_env_{"QUORVEL_HOME", home_.path()};
  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop main_{clock_};
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  platform::dispatch::RunLoop global_{clock_};
  std::optional<platform::dispatch::ScopedGlobalQueue> global_scope_;
  platform::foundation::NotificationCenter center_;
  FakeCore core_;
  std::shared_ptr<FakeFailureCapture> capture_ = std::make_shared<FakeFailureCapture>();
  std::vector<std::string> lines_;
  std::vector<std::string> outcomes_;
  std::vector<double> fractions_;
  std::set<size_t> finished_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  // Answers the user reads once UseUserSource() installed it.
  std::shared_ptr<RecordingUserSource> users_ = std::make_shared<RecordingUserSource>();
  void UseUserSource() { QuorvelIMService::sharedQuorvelIMService().setUserSource(users_); }
};

}  // namespace qtest

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGEOPERATIONS_TEST_H_
