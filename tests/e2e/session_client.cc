// A headless app session for the end-to-end tests: the real session store
// with its App API client, native IM bridge, IM client bridge, network
// service and core, in a process of its own, so that a test can quit it and
// start it again on the same folder. The keychain and the user defaults are
// files in that folder, as the app's are in its own.
//
//   session_client <home folder> <built-in payload key>
//
// (the key is handed on as the deployment's configuration). One
// command a line on stdin, run on the main queue; one event a line on stdout:
//   code <App API address> <mobile>  -> "code-sent <error or ->"
//   login <code>                      -> "login <1|0> <user id or -> <error or ->"
//   text <peer> <text...>             -> "sent <1|0> <error or ->" once the send is over
//   group <name> <id,id,...>          -> "group-created <group id or -> <code>"
//   group-text <group id> <text...>   -> "sent <1|0> <error or ->", as text
//   groups                            -> "groups <id>=<title>,..." of the store's group list
//   channel-create <name>             -> "channel-created <id or -> <code, 0 on success>",
//                                         a public channel without a description
//   channel-text <channel id> <text...> -> as text, into the channel's conversation
//   chatroom-join <chatroom id>       -> "chatroom-joined <code, 0 on success>"
//   chatroom-text <chatroom id> <text...> -> as text, into the chatroom
//   image <peer> <picture file>       -> "image-sent <code> <failed 1|0>"
//   recall <peer> <message uid>       -> "recall <code> <failed 1|0>"
//   message <uid>                     -> "message <uid> <sender> <outgoing> <kind> <text>",
//                                         as stored, or "message none"
//   story <text...>                   -> "story-published <story id or -> <publisher or ->
//                                         <error or ->", a text story for friends, a day long
//   upload-log                        -> "log-uploaded <succeeded|failed> <text>", a log file
//                                         written for it
//   keychain                          -> "keychain <present|absent>"
//   store                             -> "store <database file> <its key in hex>"
//   logout                            -> "logged-out"
//   quit
// and on its own: "ready <restored 1|0>" once the store exists; "state <logged in> <connection
// state> <working>" for each state change the store posts; "incoming" for
// each incoming-message notification; "batch <uid> <sender> <digest>" for each message the
// bridge hands the store, "recall-notice <uid>" for each recall it reports.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/db/db2.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_user_defaults.h"
#include "platform/foundation/notification_center.h"
#include "platform/security/file_keychain.h"
#include "tests/support/session_store/recording_app_shell.h"

namespace {

using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

std::mutex g_out_mutex;

void Emit(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_out_mutex);
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

// One field of an event line: never empty, never with a blank or a break.
std::string Field(std::string text) {
  if (text.empty()) return "-";
  for (char& c : text) {
    if (c == ' ' || c == '\n' || c == '\r') c = '_';
  }
  return text;
}

QuorvelConversationItem Conversation(int64_t type, const std::string& target) {
  QuorvelConversationItem item;
  item.conversationType = type;
  item.targetId = target;
  item.title = target;
  return item;
}

QuorvelConversationItem PrivateChat(const std::string& peer) { return Conversation(0, peer); }

QuorvelConversationItem GroupChat(const std::string& groupId) { return Conversation(1, groupId); }

// The real adapter, with the batches and recalls the bridge hands the store
// reported on their way in.
class TappedBridgeAdapter : public QuorvelNativeIMBridgeAdapter {
 public:
  using QuorvelNativeIMBridgeAdapter::QuorvelNativeIMBridgeAdapter;

  void setOnMessagesReceived(
      std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> closure) override {
    QuorvelNativeIMBridgeAdapter::setOnMessagesReceived(
        [closure = std::move(closure)](std::vector<std::shared_ptr<QuorvelMessage>> messages) {
          for (const auto& m : messages) {
            if (!m) continue;
            Emit("batch " + std::to_string(m->messageUid) + " " + Field(m->fromUser.value_or("")) +
                 " " + Field(m->digest().value_or("")));
          }
          if (closure) closure(std::move(messages));
        });
  }

  void setOnMessageRecalled(std::function<void(int64_t)> closure) override {
    QuorvelNativeIMBridgeAdapter::setOnMessageRecalled(
        [closure = std::move(closure)](int64_t messageUid) {
          Emit("recall-notice " + std::to_string(messageUid));
          if (closure) closure(messageUid);
        });
  }
};

class Session {
 public:
  explicit Session(const std::string& home)
      : application_(NotificationCenter::Default()),
        bundle_(R"({"CFBundleIdentifier": "velmora.next"})", std::nullopt),
        defaults_(home + "/defaults.json"),
        keychain_(home + "/keychain/keychain.json") {}

  bool Start() {
    if (!QuorvelNetworkService::startProtocol()) return false;
    core::baseevent::GetSignalOnCreate()();
    network_ = QuorvelNetworkService::create(application_, NotificationCenter::Default());
    QuorvelNativeIMBridge::Services services;
    services.networkService = network_;
    services.imService = &QuorvelIMService::sharedQuorvelIMService();
    services.notificationCenter = &NotificationCenter::Default();
    services.startLog = [] {};
    services.writeLog = [](const std::string&) {};
    bridge_ = QuorvelNativeIMBridge::create(services);

    auto& center = NotificationCenter::Default();
    auto* main = &platform::dispatch::MainQueue();
    stateToken_ = center.AddObserver(QuorvelSessionStore::kStateDidChange, main,
                                     [this](const Notification&) { ReportState(); });
    incomingToken_ = center.AddObserver(QuorvelSessionStore::kIncomingMessage, main,
                                        [](const Notification&) { Emit("incoming"); });

    QuorvelSessionStoreDependencies d;
    d.nativeIM = std::make_shared<TappedBridgeAdapter>(bridge_);
    d.makeAPIClient = QuorvelAPIClientAdapter::Factory();
    d.appShell = &appShell_;
    d.keychain = &keychain_;
    d.userDefaults = &defaults_;
    d.notificationCenter = &center;
    d.bundle = &bundle_;
    store_ = QuorvelSessionStore::create(std::move(d));
    Emit(std::string("ready ") + (store_->isLoggedIn() ? "1" : "0"));
    return true;
  }

  void Stop() {
    auto& center = NotificationCenter::Default();
    center.RemoveObserver(stateToken_);
    center.RemoveObserver(incomingToken_);
    store_.reset();
    bridge_.reset();
    QuorvelNetworkService::releaseEventAdapters();
    network_.reset();
    core::baseevent::GetSignalOnDestroy()();
  }

  void Run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "code") {
      std::string address, number;
      in >> address >> number;
      store_->appAPIBaseURLString.set(address);
      store_->mobile.set(number);
      std::weak_ptr<QuorvelSessionStore> weak = store_;
      store_->sendVerificationCode([weak] {
        auto store = weak.lock();
        Emit("code-sent " + Field(store ? store->errorMessage.get().value_or("") : "gone"));
      });
    } else if (command == "login") {
      std::string code;
      in >> code;
      store_->verificationCode.set(code);
      std::weak_ptr<QuorvelSessionStore> weak = store_;
      store_->login([weak] {
        auto store = weak.lock();
        if (!store) return Emit("login 0 - gone");
        const auto& session = store->loginSession.get();
        Emit(std::string("login ") + (store->isLoggedIn() ? "1 " : "0 ") +
             Field(session ? session->userId : "") + " " +
             Field(store->errorMessage.get().value_or("")));
      });
    } else if (command == "text") {
      std::string peer, text;
      in >> peer;
      std::getline(in >> std::ws, text);
      store_->draft.set(text);
      store_->sendTextMessage(PrivateChat(peer), std::nullopt, 0, {});
      sendPending_ = true;
      ReportSendWhenOver();
    } else if (command == "group") {
      std::string name, ids;
      in >> name >> ids;
      std::vector<std::string> members;
      for (size_t start = 0; start < ids.size();) {
        size_t comma = ids.find(',', start);
        if (comma == std::string::npos) comma = ids.size();
        members.push_back(ids.substr(start, comma - start));
        start = comma + 1;
      }
      store_->createGroup(name, members, [](QuorvelIMResult<std::string> result) {
        Emit("group-created " + Field(result.value.value_or("")) + " " +
             std::to_string(result.error ? result.error->code : 0));
      });
    } else if (command == "groups") {
      std::string listed;
      for (const auto& group : store_->groupChats.get()) {
        listed += (listed.empty() ? "" : ",") + group.targetId + "=" + group.title;
      }
      Emit("groups " + Field(listed));
    } else if (command == "group-text") {
      std::string groupId, text;
      in >> groupId;
      std::getline(in >> std::ws, text);
      store_->draft.set(text);
      store_->sendTextMessage(GroupChat(groupId), std::nullopt, 0, {});
    } else if (command == "channel-create") {
      std::string name;
      std::getline(in >> std::ws, name);
      store_->createChannel(
          name, "", 0, [](QuorvelIMResult<std::optional<QuorvelChannelItem>> created) {
            if (!created.ok()) {
              return Emit("channel-created - " + std::to_string(created.error->code));
            }
            Emit("channel-created " + Field(*created.value ? (*created.value)->channelId : "") +
                 " 0");
          });
    } else if (command == "channel-text") {
      std::string channel, text;
      in >> channel;
      std::getline(in >> std::ws, text);
      store_->draft.set(text);
      store_->sendTextMessage(Conversation(3, channel), std::nullopt, 0, {});
      sendPending_ = true;
      ReportSendWhenOver();
    } else if (command == "chatroom-join") {
      std::string room;
      in >> room;
      store_->joinChatroom(room, [](QuorvelIMResult<QuorvelChatroomItem> joined) {
        Emit("chatroom-joined " + std::to_string(joined.ok() ? 0 : joined.error->code));
      });
    } else if (command == "chatroom-text") {
      std::string room, text;
      in >> room;
      std::getline(in >> std::ws, text);
      store_->draft.set(text);
      store_->sendTextMessage(Conversation(2, room), std::nullopt, 0, {});
      sendPending_ = true;
      ReportSendWhenOver();
    } else if (command == "image") {
      std::string peer, path;
      in >> peer >> path;
      std::ifstream file(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      store_->sendImageData(bytes, PrivateChat(peer), [](int64_t code, bool failed) {
        Emit("image-sent " + std::to_string(code) + (failed ? " 1" : " 0"));
      });
    } else if (command == "recall") {
      std::string peer;
      int64_t uid = 0;
      in >> peer >> uid;
      Recall(PrivateChat(peer), uid);
    } else if (command == "message") {
      int64_t uid = 0;
      in >> uid;
      auto m = Stored(uid);
      if (!m) return Emit("message none");
      Emit("message " + std::to_string(m->messageUid) + " " + Field(m->senderUserId) + " " +
           (m->isOutgoing ? "1 " : "0 ") + Field(m->contentKind.title()) + " " + Field(m->text));
    } else if (command == "story") {
      std::string text;
      std::getline(in >> std::ws, text);
      QuorvelStoryPublishRequest request(QuorvelStoryContentType::text, text, std::nullopt,
                                         std::nullopt, QuorvelStoryVisibility::friends, 86400);
      std::shared_ptr<QuorvelSessionStore> store = store_;
      platform::dispatch::StartMainActorTask([store, request]() -> platform::dispatch::Async<void> {
        std::optional<QuorvelStory> story = co_await store->publishStory(request);
        Emit("story-published " + Field(story ? story->storyId : "") + " " +
             Field(story ? story->userId : "") + " " +
             Field(store->storyErrorMessage.get().value_or("")));
      });
    } else if (command == "upload-log") {
      UploadLog();
    } else if (command == "store") {
      // For the start-up benchmark's bare peer, which reads the same file.
      static const char kHex[] = "0123456789abcdef";
      std::string hex;
      for (unsigned char c : core::stn::BusinessState::Instance().databaseKey()) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
      }
      Emit("store " + core::stn::DB2::DatabasePath() + " " + hex);
    } else if (command == "keychain") {
      std::string data;
      const bool present = keychain_.copyMatching(store_->loginSessionKeychainQuery(), &data) ==
                               platform::security::kKeychainSuccess &&
                           !data.empty();
      Emit(std::string("keychain ") + (present ? "present" : "absent"));
    } else if (command == "logout") {
      store_->logout();
      Emit("logged-out");
    }
  }

 private:
  void ReportState() {
    if (!store_) return;
    Emit(std::string("state ") + (store_->isLoggedIn() ? "1 " : "0 ") +
         Field(store_->connectionState.get()) + " " + (store_->isWorking.get() ? "1" : "0"));
    ReportSendWhenOver();
  }

  // A text send is over when the store no longer works on it: the draft is
  // emptied on success and kept on failure.
  void ReportSendWhenOver() {
    if (!sendPending_ || store_->isWorking.get()) return;
    sendPending_ = false;
    const bool sent = store_->draft.get().empty();
    Emit(std::string("sent ") + (sent ? "1 " : "0 ") +
         Field(store_->errorMessage.get().value_or("")));
  }

  // The stored message of |uid| as the screens show it, read through the
  // IM client bridge and converted by the native bridge.
  std::optional<QuorvelDisplayMessage> Stored(int64_t uid) {
    auto message = QuorvelIMService::sharedQuorvelIMService().getMessageByUid(uid);
    if (!message) return std::nullopt;
    auto display = store_->nativeIM().makeDisplayMessages({message}, 0, 0);
    if (display.empty()) return std::nullopt;
    return display.front();
  }

  // Sends a log file of this session's as the settings page does: one is
  // written first, since this program keeps no log of its own.
  void UploadLog() {
    const std::string folder = platform::foundation::DocumentsDirectory() + "/log";
    std::filesystem::create_directories(folder);
    // Encrypted blocks begin with 0x06.
    std::ofstream(folder + "/Quorvel_20261217.qlog", std::ios::binary) << std::string(300, '\x06');
    auto listed = store_->collectLogFiles(1);
    if (!listed.ok() || listed.value->empty()) return Emit("log-uploaded failed no_file");
    std::shared_ptr<QuorvelSessionStore> store = store_;
    platform::dispatch::StartMainActorTask(
        [store, file = listed.value->front()]() -> platform::dispatch::Async<void> {
          QuorvelLogUploadState state = co_await store->uploadClientLog(file);
          const bool ok = state.kind == QuorvelLogUploadState::Case::succeeded;
          Emit(std::string("log-uploaded ") + (ok ? "succeeded " : "failed ") + Field(state.text));
        });
  }

  void Recall(const QuorvelConversationItem& conversation, int64_t uid) {
    auto message = Stored(uid);
    if (!message) return Emit("recall -1 1");
    store_->recallMessage(*message, conversation, [](int64_t code, bool failed) {
      Emit("recall " + std::to_string(code) + (failed ? " 1" : " 0"));
    });
  }

  platform::foundation::Application application_;
  platform::foundation::Bundle bundle_;
  platform::foundation::FileUserDefaults defaults_;
  platform::security::FileKeychain keychain_;
  RecordingAppShell appShell_;
  std::shared_ptr<QuorvelNetworkService> network_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  std::shared_ptr<QuorvelSessionStore> store_;
  NotificationCenter::Token stateToken_;
  NotificationCenter::Token incomingToken_;
  bool sendPending_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: session_client <home folder> <built-in payload key>\n");
    return 2;
  }
  setenv("QUORVEL_HOME", argv[1], 1);
  setenv("QUORVEL_IM_BUILTIN_KEY", argv[2], 1);
  unsetenv("QUORVEL_UI_TEST");
  platform::dispatch::RunLoop& main = platform::dispatch::MainQueue();
  Session session(argv[1]);
  if (!session.Start()) {
    fprintf(stderr, "session_client: no payload key configured\n");
    return 1;
  }
  // Commands arrive on a thread of their own and run on the main queue, in
  // order; the end of the input or "quit" ends the loop.
  std::thread reader([&main, &session] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      main.Async([&session, line] { session.Run(line); });
    }
    main.Async([&main] { main.Quit(); });
  });
  main.Run();
  reader.join();
  session.Stop();
  main.RunUntilIdle();
  return 0;
}
