// The store's pieces working together: main-actor tasks waiting on the
// neighbours' callbacks and on the queue's clock, and the saved login session
// in the keychain.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelAPIClientInterface.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeInterface.h"
#include "Quorvel/SessionStore/QuorvelNetworkDiagnosticsAdapter.h"
#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/security/file_keychain.h"
#include "platform/security/testing/memory_keychain.h"
#include "tests/support/session_store/recording_api_client.h"
#include "tests/support/session_store/recording_im_service.h"
#include "tests/support/session_store/recording_native_im_bridge.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::dispatch::Async;
using platform::dispatch::MainActorTask;
using platform::dispatch::RunLoop;
using platform::dispatch::ScopedMainQueue;
using platform::dispatch::SleepOutcome;
using platform::dispatch::VirtualClock;
using platform::dispatch::WaitFor;
using std::chrono::milliseconds;

// Gives each test a main queue driven by a clock that moves only when the test advances it, so
// back-offs of seconds take no real time and the steps run in a known order.
class SessionStoreNeighboursTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, not in the order written here: the loop needs the
  // clock, and the scoped main queue needs the loop. Destruction runs the other way, so the fakes
  // go while the queue is still in place.
  SessionStoreNeighboursTest() : loop_(clock_), scoped_(loop_) {}

  VirtualClock clock_;
  RunLoop loop_;
  ScopedMainQueue scoped_;
  SessionStoreTestDependencies fakes_;
  // Refers to the object fakes_ owns, so it has to be declared after it.
  RecordingNativeIMBridge& bridge_ = *fakes_.bridge;
};

QuorvelLoginSession Session() {
  QuorvelLoginSession session;
  session.userId = "u1";
  session.imToken = "token-1";
  session.imRouteHost = "127.0.0.1";
  session.imRoutePort = 1883;
  return session;
}

// A reconnect written the way the store writes its background work: a task
// that holds the bridge weakly, waits out a back-off on the main queue's
// clock, and gives up when cancelled.
MainActorTask ReconnectAfter(std::weak_ptr<QuorvelNativeIMBridgeInterface> weak,
                             platform::dispatch::Duration delay, std::vector<bool>* answers) {
  // The parameters are taken by value because the coroutine outlives the call that started it;
  // answers is a plain pointer, so the vector must outlive the task.
  if ((co_await platform::dispatch::Sleep(delay)) == SleepOutcome::kCancelled) co_return;
  // The lock is taken only after the wait, so a sleeping task does not keep the bridge alive. From
  // here the shared pointer holds it until connect returns.
  std::shared_ptr<QuorvelNativeIMBridgeInterface> bridge = weak.lock();
  if (!bridge) co_return;
  answers->push_back(bridge->connect(Session()));
}

TEST_F(SessionStoreNeighboursTest, BackOffTaskConnectsOnTheVirtualClockUnlessCancelled) {
  auto bridge = std::make_shared<RecordingNativeIMBridge>();
  std::vector<bool> answers;
  MainActorTask first = ReconnectAfter(bridge, milliseconds(1000), &answers);
  // Lets the task reach its sleep before the clock moves, so that the full 1000 ms still lie
  // ahead: 999 must connect nothing, and one more must connect once.
  loop_.RunUntilIdle();
  clock_.Advance(milliseconds(999));
  loop_.RunUntilIdle();
  EXPECT_EQ(bridge->log.count("connect"), 0u);
  clock_.Advance(milliseconds(1));
  loop_.RunUntilIdle();
  EXPECT_EQ(bridge->log.count("connect"), 1u);
  EXPECT_EQ(answers, std::vector<bool>{true});

  MainActorTask second = ReconnectAfter(bridge, milliseconds(2000), &answers);
  loop_.RunUntilIdle();
  second.cancel();
  loop_.RunUntilIdle();
  // Goes well past the 2000 ms back-off, so a connect that survived the cancel would show up in
  // the count.
  clock_.Advance(milliseconds(5000));
  loop_.RunUntilIdle();
  EXPECT_EQ(bridge->log.count("connect"), 1u) << "a cancelled back-off connects nothing";
  EXPECT_TRUE(second.isFinished());

  MainActorTask third = ReconnectAfter(bridge, milliseconds(1000), &answers);
  loop_.RunUntilIdle();
  // This was the only strong reference, as the task holds a weak one. The lock then fails after
  // the sleep and answers keeps just the entry from the first task.
  bridge.reset();  // the owner goes away while the task waits
  clock_.Advance(milliseconds(1000));
  loop_.RunUntilIdle();
  EXPECT_TRUE(third.isFinished());
  EXPECT_EQ(answers.size(), 1u);
}

// An IM answer is handled in a new step on the main queue, not inside the
// IM service's callback.
Async<QuorvelIMResult<std::string>> CreateGroup(QuorvelNativeIMBridgeInterface* bridge,
                                                std::string name) {
  // The name is copied into the closure, while the bridge is a raw pointer that must stay valid
  // until the request has started.
  std::function<void(std::function<void(QuorvelIMResult<std::string>)>)> start =
      [bridge, name](std::function<void(QuorvelIMResult<std::string>)> resume) {
        // The resume callback goes to the bridge as the completion handler, so the waiting
        // coroutine continues with whatever result the bridge delivers.
        bridge->createGroup(name, {"u2", "u3"}, std::move(resume));
      };
  co_return co_await WaitFor<QuorvelIMResult<std::string>>(std::move(start));
}

TEST_F(SessionStoreNeighboursTest, TaskWaitingOnABridgeResultGoesOnOnMainWithIt) {
  struct Outcome {
    std::vector<std::optional<std::string>> groupIds;
    std::vector<int64_t> codes;
  } outcome;
  // The pointers are passed as arguments, not captured: arguments are copied into the coroutine's
  // frame, whereas captures would live in the temporary lambda, which is gone after this statement
  // while the task is still waiting.
  MainActorTask task = [](QuorvelNativeIMBridgeInterface* bridge, Outcome* out) -> MainActorTask {
    for (int i = 0; i < 2; ++i) {
      QuorvelIMResult<std::string> result = co_await CreateGroup(bridge, "team");
      out->groupIds.push_back(result.value);
      // A code of 0 records that there was no error.
      out->codes.push_back(result.error ? result.error->code : 0);
    }
  }(&bridge_, &outcome);
  loop_.RunUntilIdle();
  // Just one request is out, because the loop's second round starts only after the first answer
  // has been handled.
  ASSERT_EQ(bridge_.log.count("createGroup"), 1u);
  EXPECT_EQ(bridge_.log.last("createGroup")->arg<std::string>(0), "team");

  bridge_.log.last("createGroup")->succeed(std::string("g1"));
  EXPECT_TRUE(outcome.groupIds.empty()) << "the answer waits for the main queue";
  loop_.RunUntilIdle();
  // Handling "g1" took the task into its second round, which sent a new request; last() now refers
  // to that one.
  ASSERT_EQ(bridge_.log.count("createGroup"), 2u);
  bridge_.log.last("createGroup")->fail(-7);
  loop_.RunUntilIdle();

  ASSERT_EQ(outcome.groupIds.size(), 2u);
  EXPECT_EQ(outcome.groupIds[0], "g1");
  EXPECT_FALSE(outcome.groupIds[1].has_value());
  // The success adds "g1" with code 0, the failure an empty id with code -7, so both lists stay in
  // step.
  EXPECT_EQ(outcome.codes, (std::vector<int64_t>{0, -7}));
  EXPECT_TRUE(task.isFinished());
}

TEST_F(SessionStoreNeighboursTest, ClientsMadeForTheStoreAnswerOnlyWhenCompleted) {
  QuorvelSessionStoreDependencies dependencies = fakes_.dependencies();
  EXPECT_EQ(dependencies.nativeIM->imService(), &fakes_.im);
  std::shared_ptr<QuorvelAPIClientInterface> client =
      dependencies.makeAPIClient({AppEnvironment::Flavor::development, "https://api.example"});
  // The fakes list the clients they make, which lets the test complete calls on the same client
  // the store side would use.
  auto& made = fakes_.apiClients;
  ASSERT_EQ(made->size(), 1u);
  EXPECT_EQ(fakes_.lastAPIClient()->environment().appAPIBaseURL, "https://api.example");

  std::vector<std::string> seen;
  // The subscription stays open while login runs; its callback would add "event" or "error" to
  // seen.
  QuorvelCancelAction cancel =
      client->versionEvents([&](QuorvelAPIResult<QuorvelVersionPushEvent> r) {
        seen.push_back(r.ok() ? "event" : "error");
      });
  client->login({"13800000000", "123456", "cid", 1}, [&](QuorvelAPIResult<QuorvelLoginSession> r) {
    seen.push_back(r.ok() ? r.value->userId : r.error->description());
  });
  (*made)[0]->log.last("login")->failWith(QuorvelClientError::business(1001, "验证码错误"));
  // A single entry shows two things: the login error is described as its message with the code in
  // full-width brackets, and the version subscription has not answered by itself.
  EXPECT_EQ(seen, (std::vector<std::string>{"验证码错误（1001）"}));

  cancel();
  // The list of made clients still holds this one, so its log can be read after the test lets go
  // of its own pointer.
  client.reset();
  EXPECT_TRUE((*made)[0]->log.last("versionEvents")->isCancelled());
}

TEST(LoginSessionKeychainCopyTest, SavedSessionComesBackFromAnotherProcessesView) {
  qtest::TempDir dir("login_session_keychain");
  const platform::security::KeychainQuery query{
      platform::security::KeychainItemClass::kGenericPassword, "velmora.next", "login-session"};
  const std::string path = dir.path() + "/Keychain/keychain.json";
  QuorvelLoginSession session = Session();
  session.imWebSocketURL = "wss://im.example/ws";
  // Each FileKeychain here is a temporary built from the path alone. The second shares no memory
  // with the first, so the session can only come back through the file.
  ASSERT_EQ(platform::security::FileKeychain(path).add(
                query, session.toJSON().dump(),
                platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly),
            platform::security::kKeychainSuccess);

  std::string bytes;
  ASSERT_EQ(platform::security::FileKeychain(path).copyMatching(query, &bytes),
            platform::security::kKeychainSuccess);
  // Compares the whole session after the trip through JSON, including the optional WebSocket URL
  // set above.
  EXPECT_EQ(QuorvelLoginSession::fromJSON(QuorvelAPIJSON::parse(bytes)), session);
}

TEST(LoginSessionKeychainCopyTest, SavedValuesDecodeOnlyWithEveryRequiredKey) {
  // hasWebSocketURL is looked at only for cases that restore; in the others it has no effect.
  struct Case {
    const char* what;
    const char* saved;
    bool restores;
    bool hasWebSocketURL;
  };
  const Case cases[] = {
      {"all keys",
       R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1,"imWebSocketUrl":"wss://h/ws"})",
       true, true},
      {"without imWebSocketUrl",
       R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1})", true,
       false},
      {"imWebSocketUrl null",
       R"({"userId":"u","token":"t","newlyCreated":true,"imRouteHost":"h","imRoutePort":1,"imWebSocketUrl":null})",
       true, false},
      {"unknown keys ignored",
       R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h","imRoutePort":1,"x":[1]})",
       true, false},
      {"without token", R"({"userId":"u","newlyCreated":false,"imRouteHost":"h","imRoutePort":1})",
       false, false},
      {"without port", R"({"userId":"u","token":"t","newlyCreated":false,"imRouteHost":"h"})",
       false, false},
  };
  platform::security::MemoryKeychain keychain;
  const platform::security::KeychainQuery query{
      platform::security::KeychainItemClass::kGenericPassword, "velmora.next", "login-session"};
  for (const Case& c : cases) {
    // Clears the previous case's item, so that what is read back belongs to this one. The first
    // round has nothing to remove.
    keychain.remove(query);
    keychain.add(query, c.saved,
                 platform::security::KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly);
    std::string bytes;
    ASSERT_EQ(keychain.copyMatching(query, &bytes), platform::security::kKeychainSuccess);
    std::optional<QuorvelLoginSession> restored;
    // A missing required key may surface as an exception; catching it leaves restored empty, which
    // the check below counts as not restored.
    try {
      restored = QuorvelLoginSession::fromJSON(QuorvelAPIJSON::parse(bytes));
    } catch (const std::exception&) {
    }
    EXPECT_EQ(restored.has_value(), c.restores) << c.what;
    // Guards the access below, since cases such as "without token" leave nothing to look into.
    if (restored) {
      EXPECT_EQ(restored->imWebSocketURL.has_value(), c.hasWebSocketURL) << c.what;
    }
  }
}

}  // namespace
