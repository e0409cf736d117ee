// A headless client for the end-to-end tests: the real core (transport,
// protocol, encrypted store) and the data model in a process of its own, so
// that a test can kill it and start it again on the same folder.
//
//   e2e_client <home folder> <built-in payload key>
//
// It reads one command a line on stdin and writes one event a line on stdout
// (flushed at once, from any thread):
//   login <user> <token> <route host> <route port>  -> "login ok" | "login failed"
//   text <tag> <target> <text...>                    -> "prepared <tag> <id> <ms>", then
//   image <tag> <target> <file>                         "success <tag> <uid> <ms>" or
//                                                       "failure <tag> <code>"
//   recall <tag> <uid>                               -> "recalled <tag>" | "failure <tag> <code>"
//   load <tag> <target>  (the newest 20 of a private chat) -> "loaded <tag> <count>" | "failure
//   ..." dump  -> "row <id> <uid> <status> <direction> <type> <from> <target> <media url>
//            <searchable>" per stored message in id order (the URL empty when it has none), then
//            "end"
//   check -> "integrity ok", or what the database engine found wrong
//   logout, quit
// and on its own: "status <code>" for each connection status, "received <uid> <from> <type>
// <searchable>" for each message the core reports received.
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelContentRegistration.h"
#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "core/app/app_internal.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/message_operations.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/protocol_startup.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_app_callback.h"

namespace {

using core::stn::TMessage;

std::mutex g_out_mutex;

void Emit(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_out_mutex);
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

// Keeps a line one line long whatever the message says.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

class Events : public core::stn::ConnectionStatusCallback,
               public core::stn::ReceiveMessageCallback {
 public:
  void onConnectionStatusChanged(int status) override { Emit("status " + std::to_string(status)); }
  // Through the model, as the app layer sees them.
  void onReceiveMessage(const std::vector<TMessage>& records, bool) override {
    for (const auto& m : QuorvelCoreConversions::messages(records)) {
      Emit("received " + std::to_string(m->messageUid) + " " + m->fromUser.value_or("") + " " +
           std::to_string(m->content ? m->content->encode()->contentType : 0) + " " +
           OneLine(m->digest().value_or("")));
    }
  }
  void onRecallMessage(const std::string& operatorId, int64_t messageUid) override {
    Emit("recall-notice " + std::to_string(messageUid) + " " + operatorId);
  }
  void onDeleteMessage(const std::string& operatorId, int64_t messageUid) override {
    Emit("delete-notice " + std::to_string(messageUid) + " " + operatorId);
  }
};

// One send's results as event lines; it goes after its last report.
class SendEvents : public core::stn::SendMsgCallback {
 public:
  explicit SendEvents(std::string tag) : tag_(std::move(tag)) {}
  void onPrepared(int64_t messageId, int64_t timestamp) override {
    Emit("prepared " + tag_ + " " + std::to_string(messageId) + " " + std::to_string(timestamp));
  }
  void onMediaUploaded(const std::string& remoteUrl) override {
    Emit("uploaded " + tag_ + " " + remoteUrl);
  }
  void onSuccess(int64_t messageUid, int64_t timestamp) override {
    Emit("success " + tag_ + " " + std::to_string(messageUid) + " " + std::to_string(timestamp));
    delete this;
  }
  void onFailure(int errorCode) override {
    Emit("failure " + tag_ + " " + std::to_string(errorCode));
    delete this;
  }
  void onProgress(int64_t, int64_t) override {}

 private:
  std::string tag_;
};

class RecallEvents : public core::stn::GeneralOperationCallback {
 public:
  explicit RecallEvents(std::string tag) : tag_(std::move(tag)) {}
  void onSuccess() override {
    Emit("recalled " + tag_);
    delete this;
  }
  void onFailure(int errorCode) override {
    Emit("failure " + tag_ + " " + std::to_string(errorCode));
    delete this;
  }

 private:
  std::string tag_;
};

class LoadEvents : public core::stn::LoadRemoteMessagesCallback {
 public:
  explicit LoadEvents(std::string tag) : tag_(std::move(tag)) {}
  void onSuccess(const std::vector<TMessage>& messages) override {
    Emit("loaded " + tag_ + " " + std::to_string(messages.size()));
    delete this;
  }
  void onFailure(int errorCode) override {
    Emit("failure " + tag_ + " " + std::to_string(errorCode));
    delete this;
  }

 private:
  std::string tag_;
};

void Send(const std::string& tag, const std::string& target, const QuorvelMessageContent& content,
          const std::string& user) {
  TMessage message;
  message.conversationType = 0;
  message.target = target;
  message.from = user;
  message.content = QuorvelCoreConversions::contentRecord(content);
  message.direction = 0;
  core::stn::SendMessage(message, new SendEvents(tag), 0);
}

void Dump() {
  core::stn::DB2* db = core::stn::DB2::Instance();
  if (db->IsOpened()) {
    int error = 0;
    core::stn::RecyclableStatement stmt(
        *db,
        "select _id,_uid,_status,_direction,_cont_type,_from,_conv_target,_cont_remote_media_url,"
        "_cont_searchable from t_message order by _id",
        error);
    while (error == 0 && db->executeSelect(stmt)) {
      Emit("row " + std::to_string(db->ColumnInt64(stmt, 0)) + " " +
           std::to_string(db->ColumnInt64(stmt, 1)) + " " + std::to_string(db->ColumnInt(stmt, 2)) +
           " " + std::to_string(db->ColumnInt(stmt, 3)) + " " +
           std::to_string(db->ColumnInt(stmt, 4)) + " " + db->ColumnText(stmt, 5) + " " +
           db->ColumnText(stmt, 6) + " " + OneLine(db->ColumnText(stmt, 7)) + " " +
           OneLine(db->ColumnText(stmt, 8)));
    }
  }
  Emit("end");
}

// "ok" for a sound database file, else what the engine found wrong.
std::string IntegrityCheck() {
  core::stn::DB2* db = core::stn::DB2::Instance();
  if (!db->IsOpened()) return "closed";
  int error = 0;
  core::stn::RecyclableStatement stmt(*db, "pragma integrity_check", error);
  std::string result;
  while (error == 0 && db->executeSelect(stmt)) {
    result += (result.empty() ? "" : "; ") + db->ColumnText(stmt, 0);
  }
  return result.empty() ? "unknown" : OneLine(result);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: e2e_client <home folder> <built-in payload key>\n");
    return 2;
  }
  const std::string home = argv[1];
  setenv("QUORVEL_HOME", home.c_str(), 1);

  qtest::FakeAppCallback app(home + "/Documents");
  app.SetDeviceInfo(qtest::FakeDeviceInfo("e2e-device"));
  core::app::internal::ResetDeviceCacheForTesting();
  app.Install();
  core::proto::StartProtocol(argv[2]);
  QuorvelContentRegistration::registerContentClasses();
  Events events;
  core::stn::StnCallBack::Instance()->SetConnectionStatusCallback(&events);
  core::stn::StnCallBack::Instance()->SetReceiveMessageCallback(&events);
  core::baseevent::GetSignalOnCreate()();

  std::string user;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "login") {
      std::string token, host;
      int port = 0;
      in >> user >> token >> host >> port;
      bool ok = app.SetAccount(user) && core::stn::setAuthInfo(user, token);
      if (ok) core::stn::Connect(host, static_cast<uint16_t>(port));
      Emit(ok ? "login ok" : "login failed");
    } else if (command == "text") {
      std::string tag, target, text;
      in >> tag >> target;
      std::getline(in >> std::ws, text);
      Send(tag, target, QuorvelTextMessageContent(text), user);
    } else if (command == "image") {
      std::string tag, target, path;
      in >> tag >> target >> path;
      QuorvelImageMessageContent image;
      image.setLocalPath(path);
      // A known size and thumbnail parameter keep the picture file itself
      // out of the encoding: only its upload matters here.
      image.size = {64, 48};
      image.thumbParameter = "thumbnail/64x48";
      Send(tag, target, image, user);
    } else if (command == "recall") {
      std::string tag;
      int64_t uid = 0;
      in >> tag >> uid;
      core::stn::RecallMessage(uid, new RecallEvents(tag));
    } else if (command == "load") {
      std::string tag, target;
      in >> tag >> target;
      core::stn::LoadRemoteMessages(0, target, 0, 0, 20, new LoadEvents(tag));
    } else if (command == "dump") {
      Dump();
    } else if (command == "check") {
      Emit("integrity " + IntegrityCheck());
    } else if (command == "logout") {
      core::stn::Disconnect(0);
      Emit("logged out");
    } else if (command == "quit") {
      break;
    }
  }
  core::stn::StnCallBack::Instance()->SetReceiveMessageCallback(nullptr);
  core::stn::StnCallBack::Instance()->SetConnectionStatusCallback(nullptr);
  core::baseevent::GetSignalOnDestroy()();
  core::stn::DB2::Instance()->closeDB();
  return 0;
}
