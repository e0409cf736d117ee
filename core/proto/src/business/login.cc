#include "core/proto/src/business/login.h"

#include <chrono>

#include "core/app/app.h"
#include "core/log/qlogger.h"
#include "core/proto/src/business/acknowledged_sends.h"
#include "core/proto/src/business/auth_token.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/mqtt_disconnect_task.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/mqtt/mqtt_connect_settings.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_callback.h"
#include "core/stn/stn_logic.h"

namespace core::stn {
namespace {

constexpr const char* kLoginTag = "";

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void ResetHubFromStore() {
  MessageDB* store = MessageDB::Instance();
  SyncHeads heads;
  heads.message = store->GetMessageHead();
  heads.chatroom = store->GetChatroomHead();
  heads.setting = store->GetUserSettingHead();
  heads.delivery = store->GetReceiptHead(0);
  heads.read = store->GetReceiptHead(1);
  StnCallBack::Instance()->ResetSyncState(heads);
}

bool OpenAndUpgrade(const std::string& dbKey, bool rebuild) {
  DB2* db = DB2::Instance();
  return db->Open(dbKey, rebuild) && db->Upgrade() != -1;
}

// The user, the token's secrets (the cipher's session key slot too) and the
// joined chatroom are forgotten; nothing of the session is left half set.
void ForgetCredentials() {
  BusinessState& state = BusinessState::Instance();
  state.setCurrentUserId("");
  state.setLongLinkPassword("");
  state.setSessionKeyText("");
  state.setDatabaseKey("");
  state.resetJoinedChatroom();
  core::proto::SetSessionPayloadKey("");
}

bool LongLinkSessionUp() {
  int status = GetConnectionStatus();
  return status == kConnectionStatusConnected || status == kConnectionStatusReceiving;
}

}  // namespace

bool setAuthInfo(const std::string& userId, const std::string& token) {
  std::string password;
  std::string sessionKey;
  std::string dbKey;
  if (userId.empty() || !DecodeAuthToken(token, password, sessionKey, dbKey)) {
    StnCallBack::Instance()->SetConnectionStatus(kConnectionStatusTokenIncorrect);
    return false;
  }
  NextSessionGeneration();
  ClearTasks();
  // New credentials: what the server refused or a route said of the old
  // ones no longer holds.
  StnCallBack::Instance()->SetIdentifyRefused(false);
  StnCallBack::Instance()->ReleaseRouteFailureStatus();

  BusinessState& state = BusinessState::Instance();
  DB2* db = DB2::Instance();
  state.setLongLinkPassword(password);
  state.setSessionKeyText(sessionKey);
  state.setDatabaseKey(dbKey);
  if (userId == state.currentUserId() && db->IsOpened()) {
    ResetHubFromStore();
    core::proto::mqtt_set_auth(userId.c_str(), password.c_str());
    state.clearRouteRequested();
    return true;
  }

  SetCallback(StnCallBack::Instance());
  if (!OpenAndUpgrade(dbKey, false)) {
    qwarn(kLoginTag).TSF("auth db initialization failed, rebuilding local database");
    if (!OpenAndUpgrade(dbKey, true)) {
      qerror(kLoginTag).TSF("auth db initialization failed after rebuild");
      db->closeDB();
      ForgetCredentials();
      return false;
    }
  }
  MessageDB* store = MessageDB::Instance();
  store->DeleteExpiredMessages(NowMs());
  store->FailSendingMessages();
  ResetHubFromStore();

  core::proto::mqtt_set_client_id(core::app::GetDeviceInfo().clientid.c_str());
  core::proto::mqtt_set_auth(userId.c_str(), password.c_str());
  state.setCurrentUserId(userId);
  state.clearRouteRequested();
  return true;
}

void SendDisconnect(uint8_t flag) {
  auto* task = new MQTTDisconnectTask(flag);
  StartTask(*task);
  StnCallBack::Instance()->SetAuthed(false);
  BusinessState& state = BusinessState::Instance();
  state.setImServerHost("");
  state.clearRouteRequested();
}

void Disconnect(uint8_t flag) {
  // The sends whose answers came before the logout end first, as reported
  // successes, while their session is still the current one.
  WaitForAcknowledgedSends();
  NextSessionGeneration();
  StnCallBack::Instance()->SetIdentifyRefused(false);
  StnCallBack::Instance()->ReleaseRouteFailureStatus();
  if (LongLinkSessionUp()) {
    SendDisconnect(flag);
  } else {
    // No link to tell: only the local half of SendDisconnect.
    StnCallBack::Instance()->SetAuthed(false);
    BusinessState& state = BusinessState::Instance();
    state.setImServerHost("");
    state.clearRouteRequested();
  }
  // Without an address the transport cannot bring the link back for the
  // user who left, with the credentials still in the CONNECT settings, and a
  // next user cannot find such a link standing when he connects.
  SetLongLinkAddress("", {}, "");
  // The next Connect names the route server again. Until then a late report
  // of the old link (its automatic reconnect finds no address and reports
  // the server down) must not ask for a route: the next user's login may
  // have stored his password while the CONNECT settings still carry the old
  // user, and the route answer would bring the link up with them.
  BusinessState::Instance().setRouteServer("", 0);
  ClearTasks();
  // The sends still out end cancelled; their rows must not stay "sending"
  // until the next login, and no answer may write them once the session is
  // gone.
  if (DB2::Instance()->IsOpened()) MessageDB::Instance()->FailSendingMessages();
  DB2::Instance()->closeDB();
  ForgetCredentials();
}

}  // namespace core::stn
