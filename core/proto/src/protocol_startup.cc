/*
 * Hands the transport, the callback hub and the application events the functions and objects they
 * call later; apart from the payload key and the read-time report, it is wiring between
 * singletons. The hub and the identify exchange end up referring to each other: the hub gets the
 * exchange as its identify handler, and the exchange gets pull functions, three of which lead back
 * into the hub. The exchange receives its pulls before the hub learns of it, so an identify cannot
 * reach an exchange without them.
 */
#include "core/proto/src/protocol_startup.h"

#include "core/baseevent/baseevent.h"
#include "core/comm/socket/block_socket.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/media_upload_task_handler.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/business/setting_operations.h"
#include "core/proto/src/business/upload_request.h"
#include "core/proto/src/business/user_operations.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/identify_exchange.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/stn_callback.h"
#include "core/proto/src/transport_hooks.h"

namespace core::proto {
namespace {

// False while the server host is still the empty string.
bool HasImServerHost() { return !core::stn::BusinessState::Instance().imServerHost().empty(); }

void RequestRouteEntry(bool force) { core::stn::RequestRoute(force); }

}  // namespace

void StartProtocol(const std::string& builtinPayloadKey) {
  // Set before the transport hooks, so that nothing passing through them finds the built-in key
  // unset.
  SetBuiltinPayloadKey(builtinPayloadKey);
  InstallTransportHooks();
  core::stn::StnCallBack* hub = core::stn::StnCallBack::Instance();
  core::stn::ConnAckPulls pulls;
  pulls.checkFriendListHead = &core::stn::CheckFriendListHead;
  pulls.checkFriendRequestHead = &core::stn::CheckFriendRequestHead;
  // The hub pointer is captured by value, because these functions are kept after this call has
  // returned.
  pulls.pullMessages = [hub](int64_t target, int pullType, bool continuation,
                             int64_t settingsHead) {
    hub->PullMessages(target, pullType, continuation, settingsHead);
  };
  pulls.pullDeliveries = [hub](int64_t head, bool continuation) {
    hub->PullDeliveries(head, continuation);
  };
  pulls.pullReads = [hub](int64_t head, bool continuation) { hub->PullReads(head, continuation); };
  core::stn::IdentifyExchange::Instance().SetPulls(pulls);
  hub->SetIdentifyHandler(&core::stn::IdentifyExchange::Instance());
  hub->SetRouteRequester(core::stn::ProcessRouteRequester());
  hub->SetUploadTaskHandler(&core::stn::MediaUploadTaskHandler::Instance());
  SendProgressHook.store(&core::stn::OnSendProgress);
  core::baseevent::RouteHooks hooks;
  hooks.has_server_host = &HasImServerHost;
  hooks.request_route = &RequestRouteEntry;
  core::baseevent::SetRouteHooks(hooks);
  // Reading a conversation here tells the account's other devices and the
  // senders of what was read.
  core::stn::MessageDB::Instance()->setReadTimeSync(&core::stn::SyncConversationReadDtEx);
}

}  // namespace core::proto
