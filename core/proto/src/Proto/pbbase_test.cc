/*
 * Checks that the message classes carry their members to and from protobuf wire bytes without
 * loss. A table pairs each listed class with its schema type, and reflection builds filled
 * messages for those types, so the table-driven tests need no code per class. Filled bytes go
 * through an object's decode and encode, and the result is compared as text with the same message
 * after the fields a class does not carry are taken out. Further tests pin exact bytes, named
 * members, defaults, rejected input, calls nested within one type and parallel use. Helpers and
 * tests share the class table and the set of dropped fields, so a schema change usually has to be
 * reflected there first.
 */
#include "core/proto/src/Proto/pbbase.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/proto/src/Proto/messages.h"
#include "core/proto/src/Proto/pb_registry.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

namespace gpb = google::protobuf;
using FD = gpb::FieldDescriptor;

// One row of the class table. The C++ class name and the schema type name are kept apart because
// they often differ, as with INT64Buf and "LongId".
struct ClassCase {
  const char* cls;
  const char* type;
  // Builds a default-constructed object on each call, so no state passes from one test to the
  // next. The object is deleted through a PBBase pointer, which requires a virtual destructor
  // there.
  std::function<std::unique_ptr<PBBase>()> make;
};

// #C turns the class name into the string used in failure traces, so the name and the constructed
// class cannot drift apart. The type string is typed by hand and is checked against typeName() in
// the first test.
#define CLASS_CASE(C, T)                                 \
  ClassCase {                                            \
#C, T, [] { return std::unique_ptr<PBBase>(new C); } \
  }

// Three tests loop over this table: full round trip, fresh objects and garbage. A message class
// without a row here gets none of that coverage, so add the row together with the class.
const ClassCase kClasses[] = {
    CLASS_CASE(InfoEntry, "UserInfoEntry"),
    CLASS_CASE(ModifyMyInfoRequest, "ModifyMyInfoRequest"),
    CLASS_CASE(SetGroupManagerRequest, "SetGroupManagerRequest"),
    CLASS_CASE(SetGroupMemberMuteRequest, "SetGroupMemberMuteRequest"),
    CLASS_CASE(PullGroupInfoResult, "PullGroupInfoResult"),
    CLASS_CASE(SearchUserResult, "SearchUserResult"),
    CLASS_CASE(RemoveGroupMemberRequest, "RemoveGroupMemberRequest"),
    CLASS_CASE(Conversation, "Conversation"),
    CLASS_CASE(BlackUserRequest, "UpdateBlacklistRequest"),
    CLASS_CASE(SearchUserRequest, "SearchUserRequest"),
    CLASS_CASE(User, "User"),
    CLASS_CASE(DismissGroupRequest, "DismissGroupRequest"),
    CLASS_CASE(INT64Buf, "LongId"),
    CLASS_CASE(AddGroupMemberRequest, "AddGroupMemberRequest"),
    CLASS_CASE(GetChatroomInfoRequest, "GetChatroomInfoRequest"),
    CLASS_CASE(GetFriendRequestResult, "GetFriendRequestResult"),
    CLASS_CASE(UploadDeviceTokenRequest, "UploadDeviceTokenRequest"),
    CLASS_CASE(ModifyChannelInfoRequest, "ModifyChannelInfoRequest"),
    CLASS_CASE(Version, "SyncVersion"),
    CLASS_CASE(ModifyGroupInfoRequest, "ModifyGroupInfoRequest"),
    CLASS_CASE(TransferGroupRequest, "TransferGroupRequest"),
    CLASS_CASE(HandleFriendRequestRequest, "HandleFriendRequestRequest"),
    CLASS_CASE(ModifyGroupMemberAliasRequest, "ModifyGroupMemberAliasRequest"),
    CLASS_CASE(GetChatroomMemberInfoRequest, "GetChatroomMemberInfoRequest"),
    CLASS_CASE(GetUploadTokenRequest, "GetUploadTokenRequest"),
    CLASS_CASE(GetUploadTokenResult, "GetUploadTokenResult"),
    CLASS_CASE(MessageContent, "MessageContent"),
    CLASS_CASE(RouteResponse, "RouteResponse"),
    CLASS_CASE(Message, "Message"),
    CLASS_CASE(GroupInfo, "GroupInfo"),
    CLASS_CASE(GroupMember, "GroupMember"),
    CLASS_CASE(Group, "Group"),
    CLASS_CASE(IMHttpWrapper, "ImHttpRequest"),
    CLASS_CASE(LoadRemoteMessages, "LoadRemoteMessagesRequest"),
    CLASS_CASE(ChatroomInfo, "ChatroomInfo"),
    CLASS_CASE(NotifyMessage, "DataUpdateNotification"),
    CLASS_CASE(PullMessageRequest, "PullMessageRequest"),
    CLASS_CASE(PullMessageResult, "PullMessageResult"),
    CLASS_CASE(ConvRead, "ConversationRead"),
    CLASS_CASE(Delivery, "Delivery"),
    CLASS_CASE(PullReadResult, "PullReadResult"),
    CLASS_CASE(PullDeliveryResult, "PullDeliveryResult"),
    CLASS_CASE(ConnectAckPayload, "ConnectAckPayload"),
    CLASS_CASE(IDBuf, "StringId"),
    CLASS_CASE(FriendRequest, "FriendRequest"),
    CLASS_CASE(GetUserSettingResult, "GetUserSettingResult"),
    CLASS_CASE(UserRequest, "UserRequest"),
    CLASS_CASE(PullUserRequest, "PullUserRequest"),
    CLASS_CASE(UserResult, "UserResult"),
    CLASS_CASE(PullUserResult, "PullUserResult"),
    CLASS_CASE(ChatroomMemberInfo, "ChatroomMemberInfo"),
    CLASS_CASE(CreateGroupRequest, "CreateGroupRequest"),
    CLASS_CASE(SearchChannelResult, "SearchChannelResult"),
    CLASS_CASE(SearchChannelRequest, "SearchChannelRequest"),
    CLASS_CASE(PullChannelInfoRequest, "PullChannelInfoRequest"),
    CLASS_CASE(PullGroupMemberRequest, "PullGroupMemberRequest"),
    CLASS_CASE(PullGroupMemberResult, "PullGroupMemberResult"),
    CLASS_CASE(RouteRequest, "RouteRequest"),
    CLASS_CASE(ModifyUserSettingRequest, "ModifyUserSettingRequest"),
    CLASS_CASE(UserSettingEntry, "UserSettingEntry"),
    CLASS_CASE(NotifyRecallMessage, "RecallNotification"),
    CLASS_CASE(Friend, "Friend"),
    CLASS_CASE(GetFriendsResult, "GetFriendsResult"),
    CLASS_CASE(ListenChannelRequest, "UpdateChannelSubscriptionRequest"),
    CLASS_CASE(ChannelInfo, "ChannelInfo"),
    CLASS_CASE(QuitGroupRequest, "QuitGroupRequest"),
    CLASS_CASE(AddFriendRequest, "AddFriendRequest"),
};

// Schema fields that the classes deliberately never read or write.
const std::set<std::pair<std::string, std::string>> kDropped = {
    {"Message", "recipient_user_id"},
    {"User", "deleted_state"},
    {"AddGroupMemberRequest", "extra"},
    {"HandleFriendRequestRequest", "extra"},
    {"Group", "members_extra"},
    {"CreateGroupRequest", "members_extra"},
    {"LoadRemoteMessagesRequest", "content_types"},
    {"PullMessageRequest", "delay"},
    {"FriendRequest", "extra"},
    {"AddFriendRequest", "extra"},
};

// Takes ownership of the message that the registry returns. Callers dereference the result
// unchecked, so the type must be one the registry knows.
std::unique_ptr<gpb::Message> NewMessage(const std::string& type) {
  return std::unique_ptr<gpb::Message>(PBRegistry::Instance().NewMessage(type));
}

// Sets every field of |msg| (two elements per repeated field, nested messages
// too) to a value unlike any other and unlike its default. Odd-numbered
// integers are negative, strings carry a zero byte and a two-byte character.
void Fill(gpb::Message* msg, int* counter) {
  // Walks the fields by descriptor index rather than by name, so a field newly added to the schema
  // is filled without any change here. A type that contained itself would recurse without end.
  const gpb::Descriptor* d = msg->GetDescriptor();
  const gpb::Reflection* r = msg->GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const FD* fd = d->field(i);
    for (int k = 0; k < (fd->is_repeated() ? 2 : 1); ++k) {
      // The counter is shared through the pointer across nested messages, so an inner field never
      // reuses the number of an outer one. Starting from 0, the first value is 1 and becomes -1,
      // the second stays 2.
      int v = ++*counter;
      int32_t i32 = v % 2 ? -v : v;
      // Spreads the number over both halves of the 64 bits, so a path that cuts it to 32 bits is
      // caught. For v = 2 the value is 2 * 2^33 + 2 = 17179869186, which would shrink to 2.
      int64_t i64 = (int64_t{i32} << 33) + i32;
      // The explicit length 3 is needed: built from a plain char pointer, the string would end at
      // the leading zero byte and lose the two-byte character as well.
      std::string str = "v" + std::to_string(v) + std::string("\0\xc3\xa9", 3);
      bool rep = fd->is_repeated();
      switch (fd->cpp_type()) {
        case FD::CPPTYPE_INT32:
          rep ? r->AddInt32(msg, fd, i32) : r->SetInt32(msg, fd, i32);
          break;
        case FD::CPPTYPE_INT64:
          rep ? r->AddInt64(msg, fd, i64) : r->SetInt64(msg, fd, i64);
          break;
        case FD::CPPTYPE_BOOL:
          // A bool cannot be unique, so a single one takes the opposite of its declared default. A
          // field that was skipped would then read back as the default and show up as a
          // difference.
          rep ? r->AddBool(msg, fd, true) : r->SetBool(msg, fd, !fd->default_value_bool());
          break;
        case FD::CPPTYPE_ENUM: {
          const gpb::EnumDescriptor* e = fd->enum_type();
          // Takes the last declared value, because without an explicit default the first one is
          // the default and would prove nothing.
          r->SetEnum(msg, fd, e->value(e->value_count() - 1));
          break;
        }
        case FD::CPPTYPE_STRING:
          rep ? r->AddString(msg, fd, str) : r->SetString(msg, fd, str);
          break;
        case FD::CPPTYPE_MESSAGE:
          // The recursion fills the submessage in place; the parent owns it, so nothing is
          // returned or freed.
          Fill(rep ? r->AddMessage(msg, fd) : r->MutableMessage(msg, fd), counter);
          break;
        default:
          // Reached for kinds such as unsigned or floating-point fields, which no case handles.
          // FAIL() returns from this call only, so outer calls go on, but the test is marked as
          // failed. It also requires Fill to return void.
          FAIL() << fd->full_name();
      }
    }
  }
}

// What a class writes back after decoding a filled message: the dropped
// fields gone, and a search page that is not positive left out.
void Strip(gpb::Message* msg) {
  // Edits the message in place and descends into submessages, because dropped fields are listed by
  // the type that declares them and may sit at any depth.
  const gpb::Descriptor* d = msg->GetDescriptor();
  const gpb::Reflection* r = msg->GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const FD* fd = d->field(i);
    // Tested first, so a dropped field is cleared whole, whatever its type, and never descended
    // into.
    if (kDropped.count({d->name(), fd->name()})) {
      r->ClearField(msg, fd);
    } else if (fd->name() == "page" && r->GetInt32(*msg, fd) <= 0) {
      // Fill makes a page negative when the counter is odd at that point. The search requests
      // write a page only when it is above 0, so the expected message must lose it too.
      r->ClearField(msg, fd);
    } else if (fd->cpp_type() == FD::CPPTYPE_MESSAGE) {
      if (fd->is_repeated()) {
        for (int k = 0; k < r->FieldSize(*msg, fd); ++k)
          Strip(r->MutableRepeatedMessage(msg, fd, k));
      } else if (r->HasField(*msg, fd)) {
        // The HasField check matters because MutableMessage creates an absent submessage, which
        // would then appear in the expected text.
        Strip(r->MutableMessage(msg, fd));
      }
    }
  }
}

// The counter restarts at 0 on each call, so a given type yields the same field values every time.
// Tests may therefore call this repeatedly and compare the results.
std::string Filled(const std::string& type) {
  std::unique_ptr<gpb::Message> msg = NewMessage(type);
  int counter = 0;
  Fill(msg.get(), &counter);
  return msg->SerializeAsString();
}

// The encoding as readable text, for comparisons that show what differs.
std::string AsText(const std::string& type, const std::string& bytes) {
  // ParseFromString refuses a message that lacks a required field, so this also checks that the
  // writer set them. EXPECT is used because ASSERT cannot return from a function with a result;
  // after a failure the text of whatever was parsed is still returned.
  std::unique_ptr<gpb::Message> msg = NewMessage(type);
  EXPECT_TRUE(msg->ParseFromString(bytes)) << type << ": a required field is missing";
  return msg->ShortDebugString();
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps bytes from 0x80 upward from becoming negative indexes where char is
  // signed. Byte 0xfb gives index 15 and then 11, so "fb".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  // Writing the test as i + 1 < size avoids the unsigned wrap that size - 1 would have on an empty
  // string, and it ignores an odd last digit. "0a05" becomes the two bytes 10 and 5; a pair that
  // does not start with a hex digit makes stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Passes pointer and length instead of a C string, so zero bytes inside the data do not end it.
// The result is the object's own success flag.
template <typename T>
bool Decode(T* obj, const std::string& bytes) {
  return obj->unserializeFromPBData(bytes.data(), bytes.size());
}

// Since the filled numbers and strings differ from field to field, a field that is skipped, or
// read from one field and written to another, changes the text. A member with a misleading name is
// not noticed here; MessageMembersLandOnTheirFields covers that for Message.
TEST(PBBaseTest, EveryClassCarriesEveryFieldOfItsType) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.cls);
    std::unique_ptr<PBBase> obj = c.make();
    // A wrong type string would make the steps below work on another schema type, so the row ends
    // the test here.
    ASSERT_STREQ(c.type, obj->typeName());
    std::unique_ptr<gpb::Message> expected = NewMessage(c.type);
    int counter = 0;
    Fill(expected.get(), &counter);
    std::string wire = expected->SerializeAsString();
    // Twice into the same object: sequences are replaced, never appended to.
    ASSERT_TRUE(Decode(obj.get(), wire));
    // If a repeated field were appended to, its two filled elements would come back as four and
    // the comparison would fail.
    ASSERT_TRUE(Decode(obj.get(), wire));
    // Strip has to run after the wire bytes are taken. The decoder thus really meets the dropped
    // fields and must tolerate them, while the expected text no longer has them.
    Strip(expected.get());
    EXPECT_EQ(expected->ShortDebugString(), AsText(c.type, obj->serializeToPBData()));
  }
}

// Ties the member initialisers to the schema: an optional scalar must start at its declared
// default, or the fresh object would write it. Required fields and submessages must be written
// even when nobody has touched them.
TEST(PBBaseTest, FreshObjectsEncodeTheirRequiredFieldsAndSubMessages) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.cls);
    std::unique_ptr<gpb::Message> msg = NewMessage(c.type);
    ASSERT_TRUE(msg->ParseFromString(c.make()->serializeToPBData()));
    const gpb::Descriptor* d = msg->GetDescriptor();
    for (int i = 0; i < d->field_count(); ++i) {
      const FD* fd = d->field(i);
      // An empty repeated field has no presence to ask about, and HasField may not be called on
      // one. Dropped fields are skipped because no class writes them, required or not.
      if (fd->is_repeated() || kDropped.count({d->name(), fd->name()})) continue;
      bool written = msg->GetReflection()->HasField(*msg, fd);
      if (fd->is_required() || fd->cpp_type() == FD::CPPTYPE_MESSAGE) {
        EXPECT_TRUE(written) << fd->name();
      } else {
        EXPECT_FALSE(written) << fd->name() << " holds its default";
      }
    }
  }
}

// One malformed input and the label that names it in a failure trace.
struct Garbage {
  const char* what;
  std::string bytes;
};

// A failed decode must change nothing that the object encodes. The inputs break the wire format
// itself rather than a type's fields, so the same list serves every class. Two examples: 0a 05
// announces five bytes but three follow, and 12 ff ff ff ff 07 announces 2147483647 bytes with one
// following.
TEST(PBBaseTest, GarbageIsRejectedAndLeavesTheObjectAlone) {
  const Garbage kGarbage[] = {
      {"length runs past the end", Unhex("0a05616263")},
      {"unterminated varint", Unhex("08ffff")},
      {"end group without a start", Unhex("0c")},
      {"field number zero", Unhex("0001")},
      {"length of 2 GiB", Unhex("12ffffffff07") + "x"},
      {"groups nested past the limit", std::string(100000, '\x0b')},
  };
  for (const ClassCase& c : kClasses) {
    std::unique_ptr<PBBase> obj = c.make();
    // The object is filled first; on an empty one, a decode that wrongly reset the members would
    // go unnoticed.
    ASSERT_TRUE(Decode(obj.get(), Filled(c.type)));
    std::string before = obj->serializeToPBData();
    for (const Garbage& g : kGarbage) {
      SCOPED_TRACE(std::string(c.cls) + ": " + g.what);
      // Lives for one input only, so the line count below belongs to that single decode.
      LogCapture log;
      EXPECT_FALSE(Decode(obj.get(), g.bytes));
      EXPECT_EQ(before, obj->serializeToPBData());
      auto lines = log.lines();
      // ASSERT rather than EXPECT, because lines[0] must exist for the checks that follow.
      ASSERT_EQ(1u, lines.size());
      EXPECT_EQ(kLevelInfo, lines[0].level);
      EXPECT_EQ("", lines[0].tag);
      // The text names the schema type, not the C++ class, so a failure in BlackUserRequest is
      // logged as "UpdateBlacklistRequest".
      EXPECT_EQ(std::string("PROTO -> Decode PB failure ") + c.type + ")", lines[0].text);
    }
  }
}

// One exact encoding: how to produce it and the lower-case hex it must give.
struct Pinned {
  const char* what;
  std::function<std::string()> encode;
  const char* hex;
};

// Fixes the bytes themselves. A round trip cannot notice a changed field number or default when
// reader and writer change together, but a peer using the earlier layout would. Each key byte is
// the field number times 8 plus the wire type, so 0a is field 1 with a length and 10 is field 2 as
// a varint.
TEST(PBBaseTest, PinnedWireBytes) {
  const Pinned kPinned[] = {
      {"content with only defaults is its required type",
       [] { return MessageContent().serializeToPBData(); }, "0800"},
      {"search page 0 is left out",
       [] {
         // 0a 01 6b is the keyword and 10 00 the search mode, a required field written even at 0.
         // No 18 follows, so the page is absent.
         SearchUserRequest r;
         r.keyword = "k";
         return r.serializeToPBData();
       },
       "0a016b1000"},
      {"search page 2 is written",
       [] {
         SearchUserRequest r;
         r.keyword = "k";
         r.search_mode = 3;
         r.page = 2;
         return r.serializeToPBData();
       },
       "0a016b10031802"},
      {"fuzzy true is the declared default and left out",
       [] {
         // Only the keyword remains. The receiver gets true back from the schema default, so
         // changing that default would alter the meaning of these bytes.
         SearchChannelRequest r;
         r.keyword = "k";
         r.fuzzy = true;
         return r.serializeToPBData();
       },
       "0a016b"},
      {"fuzzy false is written",
       [] {
         // 10 00 is fuzzy as 0, which must travel because it differs from the default. The page of
         // -1 adds no bytes, just as 0 would not.
         SearchChannelRequest r;
         r.keyword = "k";
         r.fuzzy = false;
         r.page = -1;
         return r.serializeToPBData();
       },
       "0a016b1000"},
      {"a mute request always carries its notice",
       [] {
         // 18 00 is a required number at 0, and 2a 02 08 00 is field 5 holding a two-byte content,
         // itself only its required type.
         SetGroupMemberMuteRequest r;
         r.group_id = "g";
         return r.serializeToPBData();
       },
       "0a016718002a020800"},
      {"negative int32 takes ten bytes",
       [] {
         Conversation c;
         c.conversation_type = -5;
         return c.serializeToPBData();
       },
       "08fbffffffffffffffff0112001800"},
      {"repeated int32 is not packed",
       [] {
         // Each element carries its own key: 10 01 for 1, then 10 and ten bytes for -1. A packed
         // list would use key 12 with one length instead.
         QuitGroupRequest r;
         r.group_id = "g";
         r.notify_lines = {1, -1};
         return r.serializeToPBData();
       },
       "0a0167100110ffffffffffffffffff011a020800"},
      {"a group without members is its info alone", [] { return Group().serializeToPBData(); },
       "0a0412002800"},
      {"subscription is written as 0 or 1",
       [] {
         // 0a 01 63 is the channel and 10 01 the flag.
         ListenChannelRequest r;
         r.channel_id = "c";
         r.subscribed = 1;
         return r.serializeToPBData();
       },
       "0a01631001"},
      {"an empty message still carries conversation and content",
       [] { return Message().serializeToPBData(); }, "0a0608001200180012001a020800"},
  };
  for (const Pinned& p : kPinned) {
    EXPECT_EQ(p.hex, Hex(p.encode())) << p.what;
  }
}

// Sets members by name and compares with literal field names. The generic round trip would still
// pass if two members were swapped in both directions; this test would not.
TEST(PBBaseTest, MessageMembersLandOnTheirFields) {
  Message m;
  m.conversation.conversation_type = 1;
  m.conversation.target_id = "group-1";
  m.conversation.conversation_line = 2;
  m.sender_user_id = "alice";
  m.content.content_type = 3;
  m.content.searchable_content = "s";
  m.content.push_content = "p";
  m.content.push_data = "d";
  m.content.content = "c";
  // The length 2 keeps the leading zero byte, which the text form prints as \000.
  m.content.binary_content = std::string("\0\x01", 2);
  m.content.media_type = 1;
  m.content.remote_media_url = "u";
  m.content.persist_policy = 3;
  m.content.expire_duration = 60;
  m.content.mentioned_type = 1;
  m.content.mentioned_targets = {"bob", "carol"};
  m.content.extra = "e";
  // Larger than 32 bits can hold, as is the timestamp below, so a cut to int32 would show.
  m.message_id = 123456789012345;
  m.server_timestamp = 1700000000000;
  m.recipient_user_ids = {"dave"};
  // Text format prints known fields by field number, not in the order they were set, which is why
  // push_data comes last within the content.
  EXPECT_EQ(
      "conversation { conversation_type: 1 target_id: \"group-1\" conversation_line: 2 } "
      "sender_user_id: \"alice\" content { content_type: 3 searchable_content: \"s\" "
      "push_content: \"p\" content: \"c\" binary_content: \"\\000\\001\" media_type: 1 "
      "remote_media_url: \"u\" persist_policy: 3 expire_duration: 60 mentioned_type: 1 "
      "mentioned_targets: \"bob\" mentioned_targets: \"carol\" extra: \"e\" push_data: \"d\" } "
      "message_id: 123456789012345 server_timestamp: 1700000000000 recipient_user_ids: \"dave\"",
      AsText("Message", m.serializeToPBData()));

  Message back;
  ASSERT_TRUE(Decode(&back, m.serializeToPBData()));
  EXPECT_EQ("group-1", back.conversation.target_id);
  EXPECT_EQ(std::vector<std::string>({"bob", "carol"}), back.content.mentioned_targets);
  EXPECT_EQ(std::string("\0\x01", 2), back.content.binary_content);
  EXPECT_EQ(123456789012345, back.message_id);
}

// Covers input that is valid but incomplete. Zero bytes decode successfully, and an absent field
// takes its schema default rather than the value the object held before.
TEST(PBBaseTest, AbsentFieldsReadAsTheirDefaults) {
  // Nothing at all: every member is reset, not kept.
  Message message;
  ASSERT_TRUE(Decode(&message, Filled("Message")));
  // A null pointer is accepted together with length 0 and counts as an empty message, not as an
  // error.
  ASSERT_TRUE(message.unserializeFromPBData(nullptr, 0));
  EXPECT_EQ(Message().serializeToPBData(), message.serializeToPBData());

  SearchChannelRequest search;
  // Set against the default first; otherwise the check for true would pass even if decoding left
  // the member alone.
  search.fuzzy = false;
  ASSERT_TRUE(Decode(&search, ""));
  EXPECT_TRUE(search.fuzzy);

  ConnectAckPayload ack;
  ack.message_head = 9;
  ack.node_address = "old";
  // 38 is field 7 as a varint, and d2 09 gives 0x52 + 9 * 128 = 82 + 1152 = 1234. The two members
  // set above are not on the wire and must fall back.
  ASSERT_TRUE(Decode(&ack, Unhex("38d209")));  // server_time 1234 alone
  EXPECT_EQ(1234, ack.server_time);
  EXPECT_EQ(0, ack.message_head);
  EXPECT_EQ(0, ack.group_conversation_head);
  EXPECT_EQ("", ack.node_address);

  ChatroomMemberInfo members;
  members.member_user_ids = {"x"};
  ASSERT_TRUE(Decode(&members, ""));
  EXPECT_EQ(0, members.member_count);
  EXPECT_TRUE(members.member_user_ids.empty());

  // A required field that is missing is no error.
  UserResult result;
  // 10 07 is field 2 with the value 7; the user submessage is left out entirely, so reading it
  // must yield an empty user.
  ASSERT_TRUE(Decode(&result, Unhex("1007")));
  EXPECT_EQ(7, result.result_code);
  EXPECT_EQ("", result.user.user_id);

  // The sign of an int32 comes back.
  Conversation conversation;
  ASSERT_TRUE(Decode(&conversation, Unhex("08fbffffffffffffffff01")));
  EXPECT_EQ(-5, conversation.conversation_type);
}

// Uses each of the 256 byte values and ends in two zero bytes, so a copy that stops at a zero,
// trims the end or converts the characters would fail.
TEST(PBBaseTest, BinaryFieldsSurviveByteForByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += std::string("\0\0", 2);

  MessageContent content;
  content.binary_content = all;
  content.content = std::string("a\0b", 3);
  MessageContent content_back;
  ASSERT_TRUE(Decode(&content_back, content.serializeToPBData()));
  EXPECT_EQ(all, content_back.binary_content);
  EXPECT_EQ(std::string("a\0b", 3), content_back.content);

  IMHttpWrapper wrapper;
  wrapper.request_topic = "MS";
  wrapper.payload = all;
  IMHttpWrapper wrapper_back;
  ASSERT_TRUE(Decode(&wrapper_back, wrapper.serializeToPBData()));
  EXPECT_EQ(all, wrapper_back.payload);
}

// Decoding into a used object must give the same result as into a new one: longer lists shrink and
// members without a field on the wire are cleared.
TEST(PBBaseTest, DecodingReplacesWhatTheObjectHeld) {
  PullMessageResult pulled;
  pulled.messages.resize(3);
  PullMessageResult one;
  one.messages.resize(1);
  one.messages[0].sender_user_id = "new";
  ASSERT_TRUE(Decode(&pulled, one.serializeToPBData()));
  ASSERT_EQ(1u, pulled.messages.size());
  EXPECT_EQ("new", pulled.messages[0].sender_user_id);

  GetUploadTokenResult token;
  token.object_key = "key";
  token.date_text = "date";
  token.upload_kind = 2;
  // Three strings of one byte each in fields 1 to 3, then 20 bb 03 as field 4: 0x3b + 3 * 128 = 59
  // + 384 = 443. The key, the date and the kind set above are absent.
  ASSERT_TRUE(Decode(&token, Unhex("0a01641201741a016820bb03")));
  EXPECT_EQ("d", token.download_domain);
  EXPECT_EQ("t", token.token);
  EXPECT_EQ("h", token.upload_host);
  EXPECT_EQ(443, token.upload_port);
  EXPECT_EQ("", token.object_key);
  EXPECT_EQ("", token.date_text);
  EXPECT_EQ(0, token.upload_kind);
}

// A wrapper whose payload is another wrapper of its own type, encoded and
// decoded inside its own encode and decode, as a caller may nest them.
class NestedWrapper : public IMHttpWrapper {
 public:
  // Decodes the payload while the outer message is still in use. If both calls shared one message
  // per type, the inner one would overwrite the token and topic that are read afterwards.
  bool unserializeFromPBMsg(const gpb::Message* msg, bool free_msg) override {
    std::string payload_bytes = getString(msg, "payload", 0);
    // The result is stored rather than returned, so the outer decode succeeds regardless and the
    // test can check the inner one separately.
    inner_ok = inner.unserializeFromPBData(payload_bytes.data(), payload_bytes.size());
    // The outer message is read only after the inner decode has ended.
    token = getString(msg, "token", 0);
    request_topic = getString(msg, "request_topic", 0);
    // Must follow the last getString, since msg may not be used once it is released.
    if (free_msg) freeMessage(msg);
    return true;
  }
  void serializeToPBMsg(gpb::Message* msg) const override {
    // The inner encode runs while the outer message is half built. Setting the payload first means
    // the inner call happens before the other two fields are written.
    setString(msg, "payload", inner.serializeToPBData());
    setString(msg, "token", token);
    setString(msg, "request_topic", request_topic);
  }
  // A plain wrapper rather than a NestedWrapper, so the nesting ends after one level.
  IMHttpWrapper inner;
  bool inner_ok = false;
};

// Checks encoding and decoding separately. A plain wrapper first reads the bytes in two steps,
// which proves the nested encode alone; only then does a NestedWrapper decode them. Different
// letters and lengths make it visible if inner and outer data mix.
TEST(PBBaseTest, CallsNestedInACallOfTheSameTypeKeepTheOuterMessage) {
  NestedWrapper outer;
  outer.token = std::string(300, 't');
  outer.request_topic = "outer-topic";
  outer.inner.token = std::string(200, 'i');
  outer.inner.payload = std::string(5000, 'p');
  const std::string wire = outer.serializeToPBData();

  IMHttpWrapper plain;
  ASSERT_TRUE(Decode(&plain, wire));
  EXPECT_EQ(outer.token, plain.token);
  EXPECT_EQ("outer-topic", plain.request_topic);
  IMHttpWrapper inner_plain;
  ASSERT_TRUE(Decode(&inner_plain, plain.payload));
  EXPECT_EQ(outer.inner.token, inner_plain.token);
  EXPECT_EQ(outer.inner.payload, inner_plain.payload);

  NestedWrapper back;
  ASSERT_TRUE(Decode(&back, wire));
  EXPECT_TRUE(back.inner_ok);
  EXPECT_EQ(outer.token, back.token);
  EXPECT_EQ("outer-topic", back.request_topic);
  EXPECT_EQ(outer.inner.token, back.inner.token);
  EXPECT_EQ(outer.inner.payload, back.inner.payload);
  // Encoding the decoded object again, once more with a nested call, must give identical bytes.
  EXPECT_EQ(wire, back.serializeToPBData());
}

// The registry is shared by every thread that encodes or decodes; each thread
// works on its own objects, as the protocol code does.
TEST(PBBaseThreads, ThreadsEncodeAndDecodeSideBySide) {
  // The expected bytes are made before the threads start, so the threads only read them.
  const std::string wire = Filled("PullMessageResult");
  PullMessageResult reference;
  ASSERT_TRUE(Decode(&reference, wire));
  const std::string expected = reference.serializeToPBData();
  std::vector<std::thread> threads;
  // One counter per thread. Distinct elements of a vector<int> may be written in parallel without
  // a lock.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run; the rest is captured
    // by reference and must outlive them.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        PullMessageResult result;
        // Counts mismatches instead of asserting, leaving the check to the main thread. In total
        // there are 4 * 200 = 800 round trips.
        if (!Decode(&result, wire) || result.serializeToPBData() != expected) ++mismatches[t];
      }
    });
  }
  // Joining comes before the counters are read, and before the locals used by the threads go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(4, 0), mismatches);
}

}  // namespace
}  // namespace core::stn
