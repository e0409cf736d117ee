// Decodes arbitrary bytes as one protocol message class, chosen by the first
// byte, and checks that whatever decodes encodes to bytes that decode to the
// same object again.
#include <google/protobuf/stubs/logging.h>
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/log/qlogger.h"
#include "core/proto/src/Proto/messages.h"

namespace {

using core::stn::PBBase;
using Make = std::unique_ptr<PBBase> (*)();

// Gives every message class a factory of the same signature, so that one table of plain function
// pointers can hold them all.
template <typename T>
std::unique_ptr<PBBase> New() {
  return std::make_unique<T>();
}

namespace s = core::stn;
// The position in this table is what an input's first byte selects. Inserting, removing or
// reordering entries makes saved inputs decode as other classes; appending also changes the
// modulus, and so the class of bytes at or above the old count. A single byte can reach at most
// 256 entries.
const Make kClasses[] = {
    New<s::InfoEntry>,
    New<s::ModifyMyInfoRequest>,
    New<s::SetGroupManagerRequest>,
    New<s::SetGroupMemberMuteRequest>,
    New<s::PullGroupInfoResult>,
    New<s::SearchUserResult>,
    New<s::RemoveGroupMemberRequest>,
    New<s::Conversation>,
    New<s::BlackUserRequest>,
    New<s::SearchUserRequest>,
    New<s::User>,
    New<s::DismissGroupRequest>,
    New<s::INT64Buf>,
    New<s::AddGroupMemberRequest>,
    New<s::GetChatroomInfoRequest>,
    New<s::GetFriendRequestResult>,
    New<s::UploadDeviceTokenRequest>,
    New<s::ModifyChannelInfoRequest>,
    New<s::Version>,
    New<s::ModifyGroupInfoRequest>,
    New<s::TransferGroupRequest>,
    New<s::HandleFriendRequestRequest>,
    New<s::ModifyGroupMemberAliasRequest>,
    New<s::GetChatroomMemberInfoRequest>,
    New<s::GetUploadTokenRequest>,
    New<s::GetUploadTokenResult>,
    New<s::MessageContent>,
    New<s::RouteResponse>,
    New<s::Message>,
    New<s::GroupInfo>,
    New<s::GroupMember>,
    New<s::Group>,
    New<s::IMHttpWrapper>,
    New<s::LoadRemoteMessages>,
    New<s::ChatroomInfo>,
    New<s::NotifyMessage>,
    New<s::PullMessageRequest>,
    New<s::PullMessageResult>,
    New<s::ConvRead>,
    New<s::Delivery>,
    New<s::PullReadResult>,
    New<s::PullDeliveryResult>,
    New<s::ConnectAckPayload>,
    New<s::IDBuf>,
    New<s::FriendRequest>,
    New<s::GetUserSettingResult>,
    New<s::UserRequest>,
    New<s::PullUserRequest>,
    New<s::UserResult>,
    New<s::PullUserResult>,
    New<s::ChatroomMemberInfo>,
    New<s::CreateGroupRequest>,
    New<s::SearchChannelResult>,
    New<s::SearchChannelRequest>,
    New<s::PullChannelInfoRequest>,
    New<s::PullGroupMemberRequest>,
    New<s::PullGroupMemberResult>,
    New<s::RouteRequest>,
    New<s::ModifyUserSettingRequest>,
    New<s::UserSettingEntry>,
    New<s::NotifyRecallMessage>,
    New<s::Friend>,
    New<s::GetFriendsResult>,
    New<s::ListenChannelRequest>,
    New<s::ChannelInfo>,
    New<s::QuitGroupRequest>,
    New<s::AddFriendRequest>,
};
// Taken from the table itself, so the modulus below follows when entries are added.
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Strings that are not UTF-8 are normal input here; the dependency's
  // complaint about each would only slow the run.
  google::protobuf::SetLogHandler(nullptr);
  // Silences the client's own logger as well, for the whole run.
  qlogger_SetLevel(kLevelNone);
  return 0;
}

// Decodes, encodes, decodes again and encodes again, with a fresh object for the second half so
// that nothing left in the first can hide a lost field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The remainder keeps every byte value inside the table: with 67 entries, byte 68 picks index 1,
  // ModifyMyInfoRequest, and byte 200 picks index 66, the last.
  Make make = kClasses[data[0] % kClassCount];
  std::unique_ptr<PBBase> first = make();
  // A refusal is an ordinary end for arbitrary bytes. An input of one byte gets here with length 0
  // and tries the class on an empty message.
  if (!first->unserializeFromPBData(data + 1, size - 1)) return 0;
  std::string encoded = first->serializeToPBData();
  std::unique_ptr<PBBase> second = make();
  // Unlike the input, these bytes came from the class's own encoder, so refusing them is a
  // failure.
  if (!second->unserializeFromPBData(encoded.data(), encoded.size())) abort();
  // Compares the two encodings, not the encoding with the input: protobuf allows several byte
  // forms of one message, such as fields in another order, so the input may rightly differ.
  if (second->serializeToPBData() != encoded) abort();
  return 0;
}
