// The dev server's IM side through the real client: the IM service of the
// bridge over the real core, logged in as one user, while other users act
// through bare peers on the wire. Each test shows one change made by one user
// reaching the others, and a user without the right being refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login_test_env.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/protocol_startup.h"
#include "core/stn/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/call_log.h"
#include "tests/support/im_server/im_schema.h"
#include "tests/support/im_server/im_test_peer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tools/dev_server/dev_server.h"

namespace devserver {
namespace {

using core::stn::testing::kBuiltinKey;
using qtest::im::ImAnswer;
using qtest::im::ImTestPeer;
using qtest::im::PbMessage;

constexpr uint8_t kOk = qtest::im::kStatusOk;

// The final calls of one bridge operation; shared with its blocks, which may
// run after a failed test body returned.
struct Outcome {
  // Each final call adds an entry, so an operation that reports twice can be told from one that
  // reports once.
  std::vector<std::string> calls;
  // What a successful call handed back, where a test needs it: the URL of an upload or the id of a
  // new channel.
  std::string id;
};

// Runs the real client and a whole DevServer in one process. The client's services are shared
// instances that outlive a test, so whatever SetUp starts or installs in them has to be undone in
// TearDown. The test thread plays the main thread: blocks sent to the main queue run when a helper
// here drains main_.
class DevServerBridgeThreads : public core::stn::testing::LoginTest {
 protected:
  // The server comes first because the client needs its route port. Both sides are given the same
  // built-in key; with different keys they could not read each other's traffic.
  void SetUp() override {
    LoginTest::SetUp();
    DevServerOptions options;
    options.key = kBuiltinKey;
    options.advertise = "127.0.0.1";
    options.log_folder = dir_->path() + "/logs";
    // The console lines are dropped, since the tests make accounts directly and need no SMS code.
    server_ = std::make_unique<DevServer>(options, [](const std::string&) {});
    ASSERT_TRUE(server_->ok()) << server_->error();
    core::proto::StartProtocol(kBuiltinKey);
    core::baseevent::GetSignalOnCreate()();
    home_.emplace("QUORVEL_HOME", dir_->path());
    const std::string preferences = dir_->path() + "/Library/Preferences";
    std::filesystem::create_directories(preferences);
    ASSERT_TRUE(qtest::WriteFileText(preferences + "/identifier-for-vendor",
                                     "6F9619FF-8B86-4011-B42D-00C04FC964FF\n"));
    for (const auto& c : QuorvelRegisteredContentClasses()) service().registerMessageContent(c);
    network().setServerAddress("127.0.0.1", server_->route_port());
  }
  // Goes from the client inwards. The connection is closed and the core's tasks and queued blocks
  // run out while the server is still there to answer; only then are the adapters, callbacks and
  // hooks taken away that those tasks might still call.
  void TearDown() override {
    if (network().isLoggedIn()) network().disconnect(true);
    qtest::WaitUntil([] { return core::stn::PendingTaskCount() == 0; });
    main_.RunUntilIdle();
    QuorvelNetworkService::releaseEventAdapters();
    core::baseevent::GetSignalOnDestroy()();
    core::stn::SetCallback(nullptr);
    core::baseevent::SetRouteHooks({});
    core::stn::MessageDB::Instance()->setReadTimeSync(nullptr);
    core::stn::SetLongLinkAddress("", {}, "");
    // The peers were made on the server's IM side, so they go before it. The home variable is put
    // back last, after the base class has shut down what may still use it.
    peers_.clear();
    server_.reset();
    LoginTest::TearDown();
    home_.reset();
  }

  static QuorvelIMService& service() { return QuorvelIMService::sharedQuorvelIMService(); }
  static QuorvelNetworkService& network() { return QuorvelNetworkService::sharedInstance(); }

  // A user made as a first login makes one.
  qtest::im::ImUser NewUser(const std::string& mobile) {
    // AddAccount gives only the id. The full IM user, with the secrets a peer logs in with, is
    // copied out of the IM state. Dereferencing FindUser relies on the enroll hook in DevServer
    // having added the user there.
    const std::string id = server_->api().AddAccount(mobile);
    qtest::im::ImUser user;
    server_->im().Update([&](qtest::im::ImServerState& state) { user = *state.FindUser(id); });
    return user;
  }
  // One more connection of |user|, outside the client under test.
  ImTestPeer& Peer(const qtest::im::ImUser& user) {
    // The number makes each connection's name different, "peer-0" then "peer-1", so two peers of
    // one user count as two devices. The vector holds pointers, so a reference returned earlier
    // stays good when a later peer makes it grow.
    peers_.push_back(
        std::make_unique<ImTestPeer>(server_->im(), user, "peer-" + std::to_string(peers_.size())));
    EXPECT_TRUE(peers_.back()->connected());
    return *peers_.back();
  }
  // An ASSERT leaves only the function it stands in, so callers wrap this in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well. The last wait lets the tasks started by the
  // login finish, so that they do not mix with what the test does next.
  void LogIn(const qtest::im::ImUser& user) {
    ASSERT_TRUE(app_->SetAccount(user.id));
    ASSERT_TRUE(network().connect(user.id, server_->im().TokenFor(user.id)));
    ASSERT_TRUE(MainQueueUntil([] { return network().currentConnectionStatus() == 1; }));
    ASSERT_TRUE(qtest::WaitUntil([] { return core::stn::PendingTaskCount() == 0; }));
  }
  // Drains the main queue before each look at the condition. Waiting without draining would never
  // see a result that a main-queue block delivers, since this thread is the one that has to run
  // it.
  bool MainQueueUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      main_.RunUntilIdle();
      return ready();
    });
  }
  // Gives the one final call as text, or "nothing" if none came in time. After the first call it
  // lets the pending tasks and the queue run out, so a second call that follows is caught and
  // reported instead of passing unseen.
  std::string Await(const std::shared_ptr<Outcome>& outcome) {
    if (!MainQueueUntil([&] { return !outcome->calls.empty(); })) return "nothing";
    qtest::WaitUntil([] { return core::stn::PendingTaskCount() == 0; });
    main_.RunUntilIdle();
    return outcome->calls.size() == 1 ? outcome->calls[0] : "more than one final call";
  }
  // The block holds its own share of the outcome, so a late call writes to live memory even after
  // the test body has returned.
  static QuorvelIMService::SuccessBlock Success(const std::shared_ptr<Outcome>& outcome) {
    return [outcome] { outcome->calls.push_back("success"); };
  }
  static QuorvelIMService::ErrorBlock Error(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](int code) { outcome->calls.push_back("error " + std::to_string(code)); };
  }
  // Spells a server status just as Error spells the code the client reports, so the two compare as
  // text: a status of 7 would be "error 7" on both sides.
  static std::string Refused(uint8_t status) { return "error " + std::to_string(status); }
  // Sends |content| to (type, target) and gives its final call.
  std::string Send(int64_t type, const std::string& target,
                   const std::shared_ptr<QuorvelMessageContent>& content) {
    auto sent = std::make_shared<Outcome>();
    service().send(
        QuorvelConversation::initWithConversationType(type, target, 0), content,
        [sent](int64_t, int64_t) { sent->calls.push_back("success"); }, Error(sent));
    return Await(sent);
  }
  static std::shared_ptr<QuorvelMessageContent> Text(const std::string& text) {
    return std::make_shared<QuorvelTextMessageContent>(text);
  }

  // Declared before main_scope_, which is built from it and must be destroyed first.
  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  std::optional<qtest::ScopedEnv> home_;
  std::unique_ptr<DevServer> server_;
  // Declared after server_, so the peers are destroyed before it even when TearDown does not get
  // to clear them.
  std::vector<std::unique_ptr<ImTestPeer>> peers_;
};

PbMessage StringId(const std::string& value) {
  PbMessage id("StringId");
  id.Set("value", value);
  return id;
}

// The request body for several pulls that take only a known version. The tests pass 0, which asks
// for everything from the beginning.
PbMessage SyncVersion(int64_t known) {
  PbMessage version("SyncVersion");
  version.Set("known_version", known);
  return version;
}

// A group notice of |type| as a peer's client would attach it.
PbMessage Notice(int64_t type) {
  PbMessage content("MessageContent");
  content.Set("content_type", type);
  return content;
}

// Builds a message as a peer's client would send it. In these tests the type goes with the target:
// 0 with a user's id, 1 with a group's, 2 with a chatroom's and 3 with a channel's.
PbMessage TextMessage(int64_t type, const std::string& target, const std::string& sender,
                      const std::string& text) {
  PbMessage conversation("Conversation");
  conversation.Set("conversation_type", type)
      .Set("target_id", target)
      .Set("conversation_line", int64_t{0});
  PbMessage content("MessageContent");
  // The text travels in searchable_content, the same field PulledTexts reads back.
  content.Set("content_type", int64_t{1}).Set("searchable_content", text);
  PbMessage message("Message");
  message.Set("conversation", conversation).Set("sender_user_id", sender).Set("content", content);
  return message;
}

// The texts of the messages a peer's pull answers, in order.
std::vector<std::string> PulledTexts(ImTestPeer& peer, int64_t pull_type) {
  // Pulls from version 0, so each call gives the whole stream again and not just what is new. Pull
  // type 0 is the user's own stream and 1 that of the chatroom. A body that does not parse gives
  // an empty list.
  PbMessage pull("PullMessageRequest");
  pull.Set("current_version", int64_t{0}).Set("pull_type", pull_type);
  ImAnswer answer = peer.Publish("MP", pull.Bytes());
  std::vector<std::string> texts;
  std::unique_ptr<PbMessage> result = PbMessage::Parse("PullMessageResult", answer.body);
  for (int i = 0; result && i < result->Count("messages"); ++i) {
    texts.push_back(result->MessageAt("messages", i)->Sub("content")->Str("searchable_content"));
  }
  return texts;
}

// What the client reports as received, one line each: "TYPE TARGET SENDER TEXT".
class Received : public ReceiveMessageDelegate {
 public:
  // A text from bob in the chatroom becomes "2 room-1 ID 大家好", with bob's id in place of ID.
  // Content other than text shows as "-", and a message without a conversation starts with -1 and
  // an empty target.
  void onReceiveMessage(const std::vector<std::shared_ptr<QuorvelMessage>>& messages,
                        bool) override {
    for (const auto& m : messages) {
      auto text = std::dynamic_pointer_cast<QuorvelTextMessageContent>(m->content);
      lines.push_back(std::to_string(m->conversation ? m->conversation->conversationType : -1) +
                      " " + (m->conversation ? m->conversation->targetId.value_or("") : "") + " " +
                      m->fromUser.value_or("") + " " +
                      (text ? text->text.value_or("") : std::string("-")));
    }
  }
  std::vector<std::string> lines;  // the main queue's
};

// Alice acts through the real client and bob through two bare connections. Two are needed to tell
// what the server sends to all of a user's connections from what it spares the one that made the
// change.
TEST_F(DevServerBridgeThreads, AFriendRequestReachesTheTargetAndItsAcceptReachesTheRequester) {
  const qtest::im::ImUser alice = NewUser("13600000001");
  const qtest::im::ImUser bob = NewUser("13600000002");
  ImTestPeer& bob_phone = Peer(bob);
  ImTestPeer& bob_tablet = Peer(bob);
  ASSERT_NO_FATAL_FAILURE(LogIn(alice));

  // The user search finds bob by his id, with the name the server gave him.
  // Its blocks run on the core's thread.
  auto found = std::make_shared<qtest::CallLog>();
  service().searchUser(
      bob.id, QuorvelIMService::kUserSearchUserId, 0,
      [found](const auto& users) {
        std::string seen;
        for (const auto& u : users) seen += u->userId.value_or("") + " " + u->nickname.value_or("");
        found->Add(seen);
      },
      [found](int code) { found->Add("error " + std::to_string(code)); });
  // The log is filled from the core's thread, so it is waited for directly, without draining the
  // main queue as Await does.
  ASSERT_TRUE(found->WaitFor(1));
  // The name comes from the enroll hook: the last four digits of bob's number, "0002", after "用户".
  // The lines are joined per answer, so this also shows that bob was the only hit.
  EXPECT_EQ(found->Get(), std::vector<std::string>{bob.id + " 用户0002"});

  auto asked = std::make_shared<Outcome>();
  service().sendFriendRequest(bob.id, "我是 alice", Success(asked), Error(asked));
  ASSERT_EQ(Await(asked), "success");

  // Both of bob's connections hear of it and find the request.
  ASSERT_TRUE(bob_phone.WaitForPush("FRN"));
  ASSERT_TRUE(bob_tablet.WaitForPush("FRN"));
  ImAnswer requests = bob_phone.Publish("FRP", SyncVersion(0).Bytes());
  ASSERT_EQ(requests.status, kOk);
  std::unique_ptr<PbMessage> list = PbMessage::Parse("GetFriendRequestResult", requests.body);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Count("requests"), 1);
  EXPECT_EQ(list->MessageAt("requests", 0)->Str("requester_user_id"), alice.id);
  EXPECT_EQ(list->MessageAt("requests", 0)->Str("reason"), "我是 alice");

  // Only the one asked may answer: alice cannot accept her own request.
  PbMessage accept("HandleFriendRequestRequest");
  // Prepared here but sent only after alice's own attempt has failed. The target is the one who
  // asked, so bob's acceptance names alice.
  accept.Set("target_user_id", alice.id).Set("request_status", int64_t{1});
  auto self = std::make_shared<Outcome>();
  service().handleFriendRequest(bob.id, true, Success(self), Error(self));
  // By naming bob, alice's call looks for a request that bob made to her. There is none, so the
  // answer is "not found" and her own request stays open for bob.
  EXPECT_EQ(Await(self), Refused(kStatusNotFound));

  ASSERT_EQ(bob_phone.Publish("FHR", accept.Bytes()).status, kOk);
  // Alice's client makes no call of its own here: it has to learn of the acceptance from the
  // server, so both the friendship and the state of her request are polled. The status 1 is the
  // value bob sends in his answer.
  ASSERT_TRUE(MainQueueUntil([&] { return service().isMyFriend(bob.id); }));
  ASSERT_TRUE(MainQueueUntil([&] {
    auto sent = service().getOutgoingFriendRequest();
    return sent.size() == 1 && sent[0]->status == 1;
  }));
  // Bob's other connection learns of the new friend; the one that accepted
  // learned it from its answer.
  ASSERT_TRUE(bob_tablet.WaitForPush("FN"));
  // Looked at only after the tablet has its push, so the server has already told bob's connections
  // of this change. Checked any earlier, the absence would prove little.
  EXPECT_FALSE(bob_phone.HasPush("FN"));

  // A user who black-listed alice hears nothing more from her.
  PbMessage black("UpdateBlacklistRequest");
  black.Set("target_user_id", alice.id).Set("blacklist_state", int64_t{1});
  ASSERT_EQ(bob_phone.Publish("BLU", black.Bytes()).status, kOk);
  EXPECT_EQ(Send(0, bob.id, Text("还在吗")), Refused(kStatusBlacklisted));

  // Alice ends the friendship; bob's connections hear of it too.
  auto ended = std::make_shared<Outcome>();
  service().deleteFriend(bob.id, Success(ended), Error(ended));
  ASSERT_EQ(Await(ended), "success");
  // The client's own list is already right when the success block has run, so no polling is
  // needed.
  EXPECT_FALSE(service().isMyFriend(bob.id));
  ASSERT_TRUE(bob_phone.WaitForPush("FN"));
  std::unique_ptr<PbMessage> friends =
      PbMessage::Parse("GetFriendsResult", bob_phone.Publish("FP", SyncVersion(0).Bytes()).body);
  ASSERT_TRUE(friends);
  ASSERT_EQ(friends->Count("friends"), 1);
  // Ending the friendship does not drop the entry: it stays in bob's list with relation_state 1,
  // and his black-listing of alice outlives the friendship.
  EXPECT_EQ(friends->MessageAt("friends", 0)->Int("relation_state"), 1);
  EXPECT_EQ(friends->MessageAt("friends", 0)->Int("blacklist_state"), 1);
}

// Alice has a second connection to show that her own settings travel between her devices; bob's
// connection shows what another user gets to see of her.
TEST_F(DevServerBridgeThreads, AnUploadedAvatarIsWhatOthersSeeAndTypingIsToldButNotKept) {
  const qtest::im::ImUser alice = NewUser("13600000041");
  const qtest::im::ImUser bob = NewUser("13600000042");
  ImTestPeer& bob_phone = Peer(bob);
  ImTestPeer& alice_tablet = Peer(alice);
  ASSERT_NO_FATAL_FAILURE(LogIn(alice));

  // A setting made on one connection reaches the user's others.
  auto set = std::make_shared<Outcome>();
  service().setUserSetting(QuorvelIMService::kScopeGlobalSilent, "", "1", Success(set), Error(set));
  ASSERT_EQ(Await(set), "success");
  // The push only says that something changed. The tablet then pulls the settings from version 0
  // and finds the single entry just made.
  ASSERT_TRUE(alice_tablet.WaitForPush("UN"));
  std::unique_ptr<PbMessage> settings = PbMessage::Parse(
      "GetUserSettingResult", alice_tablet.Publish("UG", SyncVersion(0).Bytes()).body);
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->Count("entries"), 1);
  EXPECT_EQ(settings->MessageAt("entries", 0)->Int("scope"), QuorvelIMService::kScopeGlobalSilent);
  EXPECT_EQ(settings->MessageAt("entries", 0)->Str("value"), "1");

  auto uploaded = std::make_shared<Outcome>();
  service().uploadMedia(
      "me.jpg", "JPEGBYTES", QuorvelIMService::kMediaAvatar,
      [uploaded](const std::string& url) {
        // The URL is stored before the call is recorded, because Await takes the operation as
        // finished once calls is not empty.
        uploaded->id = url;
        uploaded->calls.push_back("success");
      },
      nullptr, Error(uploaded));
  ASSERT_EQ(Await(uploaded), "success");
  auto changed = std::make_shared<Outcome>();
  // The upload alone changes nothing in the profile. This second step puts the URL into it, and
  // bob's pull below shows that others receive exactly that URL.
  service().modifyMyInfo({{QuorvelIMService::kProfileAvatar, uploaded->id}}, Success(changed),
                         Error(changed));
  ASSERT_EQ(Await(changed), "success");
  PbMessage ask("UserRequest");
  // A known time of 0 says that bob holds no copy yet, so the server has to answer with the
  // profile.
  ask.Set("user_id", alice.id).Set("known_updated_at", int64_t{0});
  PbMessage pull("PullUserRequest");
  pull.Add("requests", ask);
  std::unique_ptr<PbMessage> users =
      PbMessage::Parse("PullUserResult", bob_phone.Publish("UPUI", pull.Bytes()).body);
  ASSERT_TRUE(users);
  ASSERT_EQ(users->Count("results"), 1);
  EXPECT_EQ(users->MessageAt("results", 0)->Sub("user")->Str("avatar"), uploaded->id);
  // The URL is one the dev server serves.
  EXPECT_EQ(0u, uploaded->id.rfind(
                    "http://127.0.0.1:" + std::to_string(server_->api_port()) + "/media/", 0));

  ASSERT_EQ(Send(0, bob.id, QuorvelTypingMessageContent::init(QuorvelTypingType::text)), "success");
  // A typing message comes whole inside the push. The stored messages in these tests are instead
  // announced with "MN" and then pulled.
  std::optional<qtest::im::ImPush> typing = bob_phone.WaitForPush("MS");
  ASSERT_TRUE(typing);
  std::unique_ptr<PbMessage> told = PbMessage::Parse("Message", typing->payload);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->Str("sender_user_id"), alice.id);
  EXPECT_EQ(told->Sub("content")->Int("content_type"), 91);
  // The push has already arrived, so the message has been handled by now. The empty pull shows
  // that it was passed on without being kept for bob.
  EXPECT_TRUE(PulledTexts(bob_phone, 0).empty());
}

// The owner and carol are bare connections and alice is the real client, whose rights change on
// the way: plain member, then manager, then muted, then gone. Each step depends on the membership
// the steps before it left.
TEST_F(DevServerBridgeThreads, AGroupRenamedByItsOwnerIsSeenByMembersAndRefusedForTheOthers) {
  const qtest::im::ImUser owner = NewUser("13600000011");
  const qtest::im::ImUser alice = NewUser("13600000012");
  const qtest::im::ImUser carol = NewUser("13600000013");
  ImTestPeer& owner_phone = Peer(owner);
  ImTestPeer& carol_phone = Peer(carol);
  ASSERT_NO_FATAL_FAILURE(LogIn(alice));

  PbMessage info("GroupInfo");
  info.Set("name", "Team").Set("group_type", int64_t{0});
  PbMessage group("Group");
  group.Set("group_info", info);
  // The owner is not listed among the members. The check of MemberIds further down expects the
  // owner first, then alice and carol, so the creator has to be added by the server.
  for (const auto* member : {&alice, &carol}) {
    PbMessage m("GroupMember");
    m.Set("member_user_id", member->id).Set("member_type", int64_t{0});
    group.Add("members", m);
  }
  PbMessage create("CreateGroupRequest");
  create.Set("group", group).Add("notify_lines", int64_t{0}).Set("notify_content", Notice(104));
  ImAnswer created = owner_phone.Publish("GC", create.Bytes());
  ASSERT_EQ(created.status, kOk);
  // The answer to a creation is the bare group id, not an encoded message.
  const std::string id = created.body;
  ASSERT_FALSE(id.empty());
  // Alice asked for nothing, so seeing the group shows that the server told her client about it.
  ASSERT_TRUE(MainQueueUntil([&] {
    auto seen = service().getGroupInfo(id, false);
    return seen && seen->name == "Team";
  }));

  PbMessage rename("ModifyGroupInfoRequest");
  rename.Set("group_id", id)
      .Set("field_type", int64_t{0})
      .Set("field_value", "周末徒步")
      .Add("notify_lines", int64_t{0})
      .Set("notify_content", Notice(110));
  ASSERT_EQ(owner_phone.Publish("GMI", rename.Bytes()).status, kOk);
  ASSERT_TRUE(MainQueueUntil([&] {
    auto seen = service().getGroupInfo(id, false);
    return seen && seen->name == "周末徒步";
  }));
  ASSERT_TRUE(carol_phone.WaitForPush("MN"));
  // A change whose notice has no type (the client had none to give) posts
  // nothing for the members to read.
  const auto kept_messages = [&] {
    // Counts kept copies over all users, so one notice kept for three members would raise the
    // count by three. Equal counts before and after therefore mean that nobody was left a notice.
    size_t count = 0;
    server_->im().Update([&](qtest::im::ImServerState& state) {
      for (const auto& [user, kept] : state.all_messages()) count += kept.size();
    });
    return count;
  };
  const size_t before_untyped = kept_messages();
  PbMessage untyped("ModifyGroupInfoRequest");
  untyped.Set("group_id", id)
      .Set("field_type", int64_t{5})
      .Set("field_value", "1")
      .Set("notify_content", Notice(0));
  ASSERT_EQ(owner_phone.Publish("GMI", untyped.Bytes()).status, kOk);
  EXPECT_EQ(kept_messages(), before_untyped);

  // Alice, a plain member, may neither rename the group nor remove anyone;
  // carol may not either, and nothing changes.
  auto renamed = std::make_shared<Outcome>();
  auto notice = std::make_shared<QuorvelChangeGroupNameNotificationContent>();
  service().modifyGroupInfo(id, 0, "我的群", {0}, notice, Success(renamed), Error(renamed));
  EXPECT_EQ(Await(renamed), Refused(kStatusNotAllowed));
  auto kicked = std::make_shared<Outcome>();
  service().kickoffMembers({carol.id}, id, {0}, nullptr, Success(kicked), Error(kicked));
  EXPECT_EQ(Await(kicked), Refused(kStatusNotAllowed));
  // Carol's attempt is sent straight over the wire, with no client in between that could stop it,
  // so the refusal is the server's own.
  PbMessage kick("RemoveGroupMemberRequest");
  kick.Set("group_id", id).Add("removed_member_ids", alice.id);
  EXPECT_EQ(carol_phone.Publish("GKM", kick.Bytes()).status, kStatusNotAllowed);
  // Reads the group from the server's model as a copy that stays usable after Update returns. It
  // shows that the refused calls left both the name and the members as they were.
  DevGroup kept = server_->dev_im().Update([&](DevImState& s) { return s.groups.at(id); });
  EXPECT_EQ(kept.name, "周末徒步");
  EXPECT_EQ(kept.MemberIds(), (std::vector<std::string>{owner.id, alice.id, carol.id}));

  // Made a manager by the owner, alice may rename it and remove carol, whom
  // the members' lists then leave out.
  PbMessage manager("SetGroupManagerRequest");
  manager.Set("group_id", id)
      .Set("operation_type", int64_t{1})
      .Add("user_ids", alice.id)
      .Add("notify_lines", int64_t{0})
      .Set("notify_content", Notice(117));
  ASSERT_EQ(owner_phone.Publish("GSM", manager.Bytes()).status, kOk);
  auto again = std::make_shared<Outcome>();
  // The same call, with the same notice, was refused above. Only alice's standing in the group has
  // changed since, so that is what decides.
  service().modifyGroupInfo(id, 0, "我的群", {0}, notice, Success(again), Error(again));
  EXPECT_EQ(Await(again), "success");
  auto removed = std::make_shared<Outcome>();
  auto removal = std::make_shared<QuorvelKickoffGroupMemberNotificationContent>();
  service().kickoffMembers({carol.id}, id, {0}, removal, Success(removed), Error(removed));
  EXPECT_EQ(Await(removed), "success");
  // Two members remain, the owner and alice. The client's list is polled because it may follow a
  // little after the success block.
  ASSERT_TRUE(MainQueueUntil([&] { return service().getGroupMembers(id, false).size() == 2; }));
  // The owner cannot be removed, not even by a manager.
  auto owner_kick = std::make_shared<Outcome>();
  service().kickoffMembers({owner.id}, id, {0}, nullptr, Success(owner_kick), Error(owner_kick));
  EXPECT_EQ(Await(owner_kick), Refused(kStatusNotAllowed));
  // Carol, removed, no longer speaks in it.
  EXPECT_EQ(carol_phone.Publish("MS", TextMessage(1, id, carol.id, "hi").Bytes()).status,
            kStatusNotAllowed);

  // Muted by the owner, alice does not speak either; only the owner
  // dismisses the group, and the owner cannot simply leave it.
  PbMessage mute("SetGroupMemberMuteRequest");
  // Alice is still a manager at this point, so this also shows that the rank does not exempt her
  // from a mute.
  mute.Set("group_id", id).Add("member_user_ids", alice.id).Set("muted", int64_t{1});
  ASSERT_EQ(owner_phone.Publish("GMMT", mute.Bytes()).status, kOk);
  EXPECT_EQ(Send(1, id, Text("有人吗")), Refused(kStatusNotAllowed));
  auto dismissed = std::make_shared<Outcome>();
  service().dismissGroup(id, {0}, nullptr, Success(dismissed), Error(dismissed));
  EXPECT_EQ(Await(dismissed), Refused(kStatusNotAllowed));
  PbMessage quit("QuitGroupRequest");
  quit.Set("group_id", id);
  EXPECT_EQ(owner_phone.Publish("GQ", quit.Bytes()).status, kStatusNotAllowed);
  auto left = std::make_shared<Outcome>();
  service().quitGroup(id, {0}, nullptr, Success(left), Error(left));
  // Being muted does not keep alice from leaving. The owner was refused the same step just before
  // and has to dismiss the group instead.
  EXPECT_EQ(Await(left), "success");
  PbMessage dismiss("DismissGroupRequest");
  dismiss.Set("group_id", id);
  EXPECT_EQ(owner_phone.Publish("GD", dismiss.Bytes()).status, kOk);
  // A dismissed group is removed from the model altogether, not merely marked.
  EXPECT_EQ(server_->dev_im().Update([&](DevImState& s) { return s.groups.count(id); }), 0u);
}

// Three users for three positions: alice owns the channel, bob listens to it and carol does
// neither. Carol's empty pull is what shows that a post goes to the listeners and not to
// everybody.
TEST_F(DevServerBridgeThreads, WhatAChannelPublishesReachesItsListenersOnly) {
  const qtest::im::ImUser alice = NewUser("13600000021");
  const qtest::im::ImUser bob = NewUser("13600000022");
  const qtest::im::ImUser carol = NewUser("13600000023");
  ImTestPeer& bob_phone = Peer(bob);
  ImTestPeer& carol_phone = Peer(carol);
  ASSERT_NO_FATAL_FAILURE(LogIn(alice));

  auto created = std::make_shared<Outcome>();
  service().createChannel(
      "每日新闻", "", 0, "早上八点", std::nullopt,
      [created](const auto& info) {
        // The id is noted before the success is recorded, since Await returns on the latter and
        // the test reads the id right after.
        created->id = info->channelId.value_or("");
        created->calls.push_back("success");
      },
      Error(created));
  ASSERT_EQ(Await(created), "success");
  const std::string id = created->id;
  ASSERT_FALSE(id.empty());
  // Owning it is a setting every connection of alice pulls.
  ASSERT_TRUE(MainQueueUntil([&] { return service().getMyChannels() == std::vector{id}; }));

  PbMessage search("SearchChannelRequest");
  // The keyword is only part of the name, "新闻" within "每日新闻", so the channel is found only if a
  // fuzzy search matches inside names.
  search.Set("keyword", "新闻").Set("fuzzy", int64_t{1});
  std::unique_ptr<PbMessage> hits =
      PbMessage::Parse("SearchChannelResult", bob_phone.Publish("CHS", search.Bytes()).body);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->Count("channels"), 1);
  EXPECT_EQ(hits->MessageAt("channels", 0)->Str("channel_id"), id);
  PbMessage listen("UpdateChannelSubscriptionRequest");
  listen.Set("channel_id", id).Set("subscribed", int64_t{1});
  ASSERT_EQ(bob_phone.Publish("CHL", listen.Bytes()).status, kOk);

  ASSERT_EQ(Send(3, id, Text("今天晴")), "success");
  // The pull waits for the push, so the post has been kept for bob by the time he asks for it.
  ASSERT_TRUE(bob_phone.WaitForPush("MN"));
  EXPECT_EQ(PulledTexts(bob_phone, 0), std::vector<std::string>{"今天晴"});
  EXPECT_TRUE(PulledTexts(carol_phone, 0).empty());

  // Only the owner changes it; a stranger cannot post to it.
  PbMessage rename("ModifyChannelInfoRequest");
  rename.Set("channel_id", id).Set("field_type", int64_t{0}).Set("field_value", "坏名字");
  // Bob listens to the channel, so this refusal shows that listening gives no right to change it.
  EXPECT_EQ(bob_phone.Publish("CHMI", rename.Bytes()).status, kStatusNotAllowed);
  EXPECT_EQ(carol_phone.Publish("MS", TextMessage(3, id, carol.id, "hi").Bytes()).status,
            kStatusNotAllowed);
  auto renamed = std::make_shared<Outcome>();
  service().modifyChannelInfo(id, QuorvelIMService::kChannelFieldName, "每日新闻 2",
                              Success(renamed), Error(renamed));
  ASSERT_EQ(Await(renamed), "success");
  PbMessage pull("PullChannelInfoRequest");
  // Bob claims to know version 0, so the answer carries the channel's current details, the new
  // name among them.
  pull.Set("channel_id", id).Set("known_version", int64_t{0});
  std::unique_ptr<PbMessage> info =
      PbMessage::Parse("ChannelInfo", bob_phone.Publish("CHP", pull.Bytes()).body);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Str("name"), "每日新闻 2");

  // A listener who stops hears nothing of the next post.
  listen.Set("subscribed", int64_t{0});
  ASSERT_EQ(bob_phone.Publish("CHL", listen.Bytes()).status, kOk);
  ASSERT_EQ(Send(3, id, Text("明天雨")), "success");
  // The pull starts from version 0 again, so the first post is listed once more. The second one is
  // missing because bob had stopped listening when it was sent.
  EXPECT_EQ(PulledTexts(bob_phone, 0), std::vector<std::string>{"今天晴"});
}

// Alice is in the room through the real client and bob through a bare connection. Bob tries to
// speak before and after joining, so the two answers differ by his membership alone.
TEST_F(DevServerBridgeThreads, AChatroomsMessagesReachTheUsersInItAndNobodyElse) {
  const qtest::im::ImUser alice = NewUser("13600000031");
  const qtest::im::ImUser bob = NewUser("13600000032");
  // The room is put straight into the server's model, so the test can start with a room that
  // exists and has nobody in it.
  server_->dev_im().Update([](DevImState& s) {
    DevChatroom room;
    room.id = "room-1";
    room.title = "大厅";
    s.chatrooms[room.id] = room;
  });
  ImTestPeer& bob_phone = Peer(bob);
  auto received = std::make_shared<Received>();
  // Set before the login, so no message can reach the client while there is nobody to record it.
  network().setReceiveMessageDelegate(received);
  ASSERT_NO_FATAL_FAILURE(LogIn(alice));

  // Bob, not in the room, cannot speak in it.
  EXPECT_EQ(bob_phone.Publish("MS", TextMessage(2, "room-1", bob.id, "喂").Bytes()).status,
            kStatusNotAllowed);
  auto joined = std::make_shared<Outcome>();
  service().joinChatroom("room-1", Success(joined), Error(joined));
  ASSERT_EQ(Await(joined), "success");
  ASSERT_EQ(bob_phone.Publish("CRJ", StringId("room-1").Bytes()).status, kOk);
  auto info = std::make_shared<std::optional<std::string>>();
  service().getChatroomInfo(
      "room-1", 0,
      [info](const auto& i) {
        *info = i->title.value_or("") + " " + std::to_string(i->memberCount);
      },
      [info](int code) { *info = "error " + std::to_string(code); });
  // The optional stays empty until one of the two blocks fills it, with either the title and count
  // or the error. The expected "大厅 2" counts alice and bob, who have both joined by now.
  ASSERT_TRUE(MainQueueUntil([&] { return info->has_value(); }));
  EXPECT_EQ(**info, "大厅 2");

  ASSERT_EQ(bob_phone.Publish("MS", TextMessage(2, "room-1", bob.id, "大家好").Bytes()).status,
            kOk);
  // Chatroom messages are shown as they come, never stored.
  ASSERT_TRUE(MainQueueUntil([&] { return !received->lines.empty(); }));
  // Compares the whole list, so a second delivery of the same message would fail here too.
  EXPECT_EQ(received->lines, std::vector<std::string>{"2 room-1 " + bob.id + " 大家好"});
  // It is not part of anyone's private message stream.
  EXPECT_TRUE(PulledTexts(bob_phone, 0).empty());
  // Pull type 1 reads the chatroom's messages, where bob finds his own. Type 0 just above, his
  // private stream, has to stay empty.
  EXPECT_EQ(PulledTexts(bob_phone, 1), std::vector<std::string>{"大家好"});
}

// Covers both directions of a read receipt: first the real client reads and a bare peer is told,
// then the peer reads and the client is told. Each side knows the conversation under the other
// user's id, so the ids change places between the two halves.
TEST_F(DevServerBridgeThreads, AConversationReadIsAReadReceiptForTheSendersItNames) {
  const qtest::im::ImUser alice = NewUser("13600000051");
  const qtest::im::ImUser bob = NewUser("13600000052");
  ImTestPeer& bob_phone = Peer(bob);
  ASSERT_NO_FATAL_FAILURE(LogIn(alice));
  auto chat = QuorvelConversation::initWithConversationType(0, bob.id, 0);

  // Alice reads what Bob wrote: Bob is told, under Alice's id.
  ASSERT_EQ(bob_phone.Publish("MS", TextMessage(0, alice.id, bob.id, "在吗").Bytes()).status, kOk);
  // The message must have arrived and count as unread before it is cleared; otherwise there would
  // be nothing to mark as read and no receipt to send.
  ASSERT_TRUE(MainQueueUntil([&] { return service().getUnreadCount(chat)->unread == 1; }));
  ASSERT_TRUE(service().clearUnreadStatus(chat));
  // The receipt arrives in two steps: a push tells bob that there is something new, and his pull
  // then fetches the receipt itself.
  std::optional<qtest::im::ImPush> told = bob_phone.WaitForPush("RDN");
  ASSERT_TRUE(told);
  std::unique_ptr<PbMessage> reads =
      PbMessage::Parse("PullReadResult", bob_phone.Publish("RDP", SyncVersion(0).Bytes()).body);
  ASSERT_TRUE(reads);
  ASSERT_EQ(reads->Count("reads"), 1);
  std::unique_ptr<PbMessage> read = reads->MessageAt("reads", 0);
  EXPECT_EQ(read->Str("reader_user_id"), alice.id);
  EXPECT_EQ(read->Sub("conversation")->Int("conversation_type"), 0);
  // Alice cleared a conversation whose target is bob, but the receipt names alice as the target,
  // because that is how the same conversation is known on bob's side.
  EXPECT_EQ(read->Sub("conversation")->Str("target_id"), alice.id);
  EXPECT_GT(read->Int("read_at"), 0);
  // The push carries only the newest version, the same one the pull reports, so the receipt itself
  // has to be pulled.
  EXPECT_EQ(told->payload, HeadBytes(reads->Int("latest_version")));

  // Bob reads Alice's conversation: Alice's client holds Bob's read time.
  PbMessage setting("ModifyUserSettingRequest");
  // Reading a conversation is sent as a user setting. The key joins two zeros, for the type and
  // the line, with the target as bob sees it; the value is the time of reading, and the listed
  // users are the ones to be told.
  setting.Set("scope", int64_t{kScopeConversationRead})
      .Set("key", "0-0-" + alice.id)
      .Set("value", "1234567")
      .Add("target_user_ids", alice.id);
  ASSERT_EQ(bob_phone.Publish("UP", setting.Bytes()).status, kOk);
  // Alice's client looks under bob's id both for the conversation and for the reader. The count is
  // tested first so that a receipt not yet there means another round, and the exact 1234567 shows
  // that the time bob gave arrives unchanged.
  ASSERT_TRUE(MainQueueUntil([&] {
    QuorvelIMService::ReceiptTimes times = service().getConversationRead(0, bob.id, 0);
    return times.count(bob.id) != 0 && times[bob.id] == 1234567;
  }));
}

}  // namespace
}  // namespace devserver
