/*
 * Checks the process-wide registry against the descriptor set it was built from. The tests parse
 * the embedded bytes again, independently of the registry, and use that copy as the reference for
 * file order, type names and field look-ups. Other checks pin single schema facts, such as
 * numbers, defaults and labels, that encoding and JSON naming depend on. Descriptors are compared
 * by address, so a match means the very same object in the registry's pool and not merely an equal
 * one.
 */
#include "core/proto/src/Proto/pb_registry.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/Proto/schema_descriptor.h"

namespace core::stn {
namespace {

namespace gpb = google::protobuf;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
// failed parse the caller still runs, on whatever was read.
gpb::FileDescriptorSet EmbeddedSet() {
  gpb::FileDescriptorSet set;
  EXPECT_TRUE(set.ParseFromArray(kSchemaDescriptorSet, static_cast<int>(kSchemaDescriptorSetSize)));
  return set;
}

// The registry builds files in set order and BuildFile needs every import to be in the pool
// already, so a file placed before its import would be rejected and leave ok() false.
TEST(PBRegistryTest, CarriesTheTwelveFilesInDependencyOrder) {
  const std::vector<std::string> expected = {
      "quorvel/protocol_channel.proto", "quorvel/protocol_chatroom.proto",
      "quorvel/protocol_common.proto",  "quorvel/protocol_enums.proto",
      "quorvel/protocol_session.proto", "quorvel/protocol_message.proto",
      "quorvel/protocol_group.proto",   "quorvel/protocol_group_application.proto",
      "quorvel/protocol_story.proto",   "quorvel/protocol_user.proto",
      "quorvel/protocol_sync.proto",    "quorvel/protocol_transport.proto",
  };
  gpb::FileDescriptorSet set = EmbeddedSet();
  std::vector<std::string> names;
  for (const auto& file : set.file()) {
    names.push_back(file.name());
    // Descriptors of proto2 files normally leave the syntax field empty, so both spellings are
    // accepted.
    EXPECT_TRUE(file.syntax().empty() || file.syntax() == "proto2") << file.name();
    EXPECT_FALSE(file.has_package()) << file.name();
    EXPECT_EQ(0, file.service_size()) << file.name();
    // Every import comes earlier in the set.
    for (const std::string& dep : file.dependency()) {
      EXPECT_NE(std::find(names.begin(), names.end(), dep), names.end())
          << file.name() << " " << dep;
    }
  }
  EXPECT_EQ(expected, names);
  const PBRegistry& registry = PBRegistry::Instance();
  EXPECT_TRUE(registry.ok());
  // A name is recorded only after its file was built, so equal lists mean that no file was
  // rejected.
  EXPECT_EQ(expected, registry.file_names());
}

TEST(PBRegistryTest, EveryTypeResolvesByItsBareName) {
  const PBRegistry& registry = PBRegistry::Instance();
  int messages = 0;
  const gpb::FileDescriptorSet set = EmbeddedSet();
  for (const auto& file : set.file()) {
    for (const auto& type : file.message_type()) {
      ++messages;
      const gpb::Descriptor* d = registry.FindMessageType(type.name());
      ASSERT_NE(nullptr, d) << type.name();
      EXPECT_EQ(type.name(), d->full_name());
      EXPECT_EQ(file.name(), d->file()->name());
      // This overload uses no arena, so the caller owns the message and must delete it.
      std::unique_ptr<gpb::Message> msg(registry.NewMessage(type.name()));
      ASSERT_NE(nullptr, msg);
      EXPECT_EQ(d, msg->GetDescriptor());
      // Message and enum fields point at top-level types.
      for (const auto& field : type.field()) {
        if (field.has_type_name()) {
          // Type names here are fully qualified with a leading dot. For ".Message" the last dot is
          // at 0; for a nested ".Outer.Inner" it is at 6 and the check fails.
          EXPECT_EQ(0u, field.type_name().rfind('.')) << type.name() << "." << field.name();
        }
      }
    }
    for (const auto& type : file.enum_type()) {
      EXPECT_NE(nullptr, registry.pool().FindEnumTypeByName(type.name())) << type.name();
    }
  }
  // Counts top-level messages only. Adding or removing one in the schema means changing this
  // number.
  EXPECT_EQ(96, messages);
  EXPECT_EQ(nullptr, registry.FindMessageType("quorvel.Message"));
  EXPECT_EQ(nullptr, registry.NewMessage("NoSuchType"));
}

TEST(PBRegistryTest, FieldsKeepTheirNumbersDefaultsAndJsonNames) {
  const PBRegistry& registry = PBRegistry::Instance();
  const gpb::Descriptor* search = registry.FindMessageType("SearchChannelRequest");
  ASSERT_NE(nullptr, search);
  const gpb::FieldDescriptor* fuzzy = search->FindFieldByName("fuzzy");
  ASSERT_NE(nullptr, fuzzy);
  EXPECT_EQ(2, fuzzy->number());
  // The default matters on the wire: the writers leave out an optional field equal to its default,
  // so true is not sent and an absent field reads back as true.
  EXPECT_TRUE(fuzzy->has_default_value());
  EXPECT_TRUE(fuzzy->default_value_bool());

  const gpb::Descriptor* story = registry.FindMessageType("PublishStoryRequest");
  ASSERT_NE(nullptr, story);
  EXPECT_EQ(86400, story->FindFieldByName("ttl_seconds")->default_value_int32());

  const gpb::Descriptor* conversation = registry.FindMessageType("Conversation");
  ASSERT_NE(nullptr, conversation);
  EXPECT_EQ("conversationType", conversation->FindFieldByName("conversation_type")->json_name());
  // Required fields are written even when they hold their default.
  EXPECT_TRUE(conversation->FindFieldByName("conversation_type")->is_required());

  const gpb::Descriptor* user = registry.FindMessageType("SearchUserRequest");
  const gpb::FieldDescriptor* mode = user->FindFieldByName("search_mode");
  // Fatal, because enum_type() is null for a field that is not an enum and the next line
  // dereferences it.
  ASSERT_EQ(gpb::FieldDescriptor::TYPE_ENUM, mode->type());
  EXPECT_EQ("UserSearchMode", mode->enum_type()->full_name());

  const gpb::EnumDescriptor* content = registry.pool().FindEnumTypeByName("MessageContentType");
  ASSERT_NE(nullptr, content);
  EXPECT_EQ(400, content->FindValueByName("QUORVEL_CONTENT_CALL_START")->number());
  EXPECT_EQ(613, content->FindValueByName("QUORVEL_CONTENT_BACKUP_REQUEST")->number());

  // Repeated scalars are never packed.
  const gpb::FieldDescriptor* lines =
      registry.FindMessageType("QuitGroupRequest")->FindFieldByName("notify_lines");
  // Unpacked elements each carry their own tag, so packing would change the encoded bytes.
  EXPECT_FALSE(lines->is_packed());
}

// The resolved fields stand in for the pool's own look-up by name, so they must
// give the same answer for every field, a name that is no field, and a type of
// some other pool.
TEST(PBRegistryTest, FindFieldAnswersAsThePoolDoes) {
  const PBRegistry& registry = PBRegistry::Instance();
  int fields = 0;
  const gpb::FileDescriptorSet set = EmbeddedSet();
  for (const auto& file : set.file()) {
    for (const auto& type : file.message_type()) {
      const gpb::Descriptor* d = registry.FindMessageType(type.name());
      ASSERT_NE(nullptr, d) << type.name();
      for (int i = 0; i < d->field_count(); ++i, ++fields) {
        EXPECT_EQ(d->field(i), registry.FindField(d, d->field(i)->name()))
            << type.name() << "." << d->field(i)->name();
      }
    }
  }
  // Guards against loops that pass because they had nothing to visit.
  EXPECT_GT(fields, 96);
  const gpb::Descriptor* message = registry.FindMessageType("Message");
  const gpb::Descriptor* content = registry.FindMessageType("MessageContent");
  EXPECT_EQ(nullptr, registry.FindField(message, "no_such_field"));
  EXPECT_EQ(nullptr, registry.FindField(message, ""));
  EXPECT_EQ(nullptr, registry.FindField(nullptr, "content"));
  // A field of another type with the same name is not this type's.
  EXPECT_EQ(content->FindFieldByName("content"), registry.FindField(content, "content"));
  // Switching between two types also exercises FieldsOf, which remembers the last type per thread
  // and must not return the other type's list.
  EXPECT_NE(registry.FindField(message, "content"), registry.FindField(content, "content"));
  // Prefixes and extensions of a name are other names.
  EXPECT_EQ(nullptr, registry.FindField(content, "conten"));
  // The length comparison decides both cases: "content" has 7 characters, against 6 and 8.
  EXPECT_EQ(nullptr, registry.FindField(content, "contents"));

  // Descriptors from this pool are not keys in the registry's map, so FindField falls back to the
  // type's own look-up. The pool owns them and must outlive their use below.
  gpb::DescriptorPool other;
  gpb::FileDescriptorProto file;
  file.set_name("other.proto");
  gpb::DescriptorProto* type = file.add_message_type();
  type->set_name("Other");
  gpb::FieldDescriptorProto* field = type->add_field();
  field->set_name("value");
  field->set_number(1);
  field->set_type(gpb::FieldDescriptorProto::TYPE_INT32);
  field->set_label(gpb::FieldDescriptorProto::LABEL_OPTIONAL);
  const gpb::FileDescriptor* built = other.BuildFile(file);
  ASSERT_NE(nullptr, built);
  const gpb::Descriptor* other_type = built->message_type(0);
  EXPECT_EQ(other_type->field(0), registry.FindField(other_type, "value"));
  EXPECT_EQ(nullptr, registry.FindField(other_type, "content"));
}

}  // namespace
}  // namespace core::stn
