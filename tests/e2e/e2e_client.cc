// A headless client for the end-to-end tests: the real core (transport,
// protocol, encrypted store) and the data model in a process of its own, so
// that a test can kill it and start it again on the same folder.
//
//   e2e_client <home folder> <built-in payload key>
//
// It reads one command a line on stdin and writes one event a line on stdout
// (flushed at once, from any thread):
//   login <user> <token> <route host> <route port>  -> "login ok" | "login failed"
//   dump  -> "row <id> <uid> <status> <direction> <type> <from> <target> <searchable>" per
//            stored message in id order, then "end"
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

#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "core/app/app_internal.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/protocol_startup.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_app_callback.h"

namespace {

using core::stn::TMessage;
using core::stn::TMessageContent;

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
  void onReceiveMessage(const std::vector<TMessage>& messages, bool) override {
    for (const TMessage& m : messages) {
      Emit("received " + std::to_string(m.messageUid) + " " + m.from + " " +
           std::to_string(m.content.type) + " " + OneLine(m.content.searchableContent));
    }
  }
  void onRecallMessage(const std::string& operatorId, int64_t messageUid) override {
    Emit("recall-notice " + std::to_string(messageUid) + " " + operatorId);
  }
  void onDeleteMessage(const std::string& operatorId, int64_t messageUid) override {
    Emit("delete-notice " + std::to_string(messageUid) + " " + operatorId);
  }
};

void Dump() {
  core::stn::DB2* db = core::stn::DB2::Instance();
  if (db->IsOpened()) {
    int error = 0;
    core::stn::RecyclableStatement stmt(
        *db,
        "select _id,_uid,_status,_direction,_cont_type,_from,_conv_target,_cont_searchable from "
        "t_message order by _id",
        error);
    while (error == 0 && db->executeSelect(stmt)) {
      Emit("row " + std::to_string(db->ColumnInt64(stmt, 0)) + " " +
           std::to_string(db->ColumnInt64(stmt, 1)) + " " + std::to_string(db->ColumnInt(stmt, 2)) +
           " " + std::to_string(db->ColumnInt(stmt, 3)) + " " +
           std::to_string(db->ColumnInt(stmt, 4)) + " " + db->ColumnText(stmt, 5) + " " +
           db->ColumnText(stmt, 6) + " " + OneLine(db->ColumnText(stmt, 7)));
    }
  }
  Emit("end");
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
  core::stn::MessageDB::Instance()->RegisterMessageFlag(
      static_cast<int32_t>(QuorvelTextMessageContent::getContentType()),
      static_cast<int32_t>(QuorvelTextMessageContent::getContentFlags()));
  core::stn::MessageDB::Instance()->RegisterMessageFlag(
      static_cast<int32_t>(QuorvelImageMessageContent::getContentType()),
      static_cast<int32_t>(QuorvelImageMessageContent::getContentFlags()));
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
    } else if (command == "dump") {
      Dump();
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
