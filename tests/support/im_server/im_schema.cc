/*
 * Builds, fills, reads and serialises protobuf messages by type and field name at run time,
 * without generated classes for the schema's types. A single pool is loaded from the embedded
 * descriptor set on first use, and its factory makes the messages that each PbMessage owns. The
 * accessors look up the field by name, check that it is single or repeated as needed and of a
 * fitting C++ type, and then go through reflection; a mismatch changes nothing or reads as 0,
 * empty or null. Nested messages cross as copies: setters parse the value's bytes again, getters
 * clone the sub-message.
 */
#include "tests/support/im_server/im_schema.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include "core/proto/src/Proto/schema_descriptor.h"

namespace qtest::im {
namespace {

namespace gpb = google::protobuf;

// The server's own pool of the schema, built once.
class Schema {
 public:
  static Schema& Get() {
    // The object is never destroyed, so a message held by a static object still has its
    // descriptors during shutdown. Initialisation of a local static is thread-safe, so the first
    // call may come from several threads at once.
    static Schema* const schema = new Schema();
    return *schema;
  }

  // The lookup takes the full type name and gives null when the pool does not have it. The
  // prototype stays with the factory; the message made from it belongs to the caller.
  std::unique_ptr<gpb::Message> New(std::string_view type) {
    const gpb::Descriptor* descriptor = pool_.FindMessageTypeByName(std::string(type));
    if (descriptor == nullptr) return nullptr;
    return std::unique_ptr<gpb::Message>(factory_.GetPrototype(descriptor)->New());
  }

 private:
  Schema() : factory_(&pool_) {
    gpb::FileDescriptorSet set;
    if (!set.ParseFromArray(core::stn::kSchemaDescriptorSet,
                            static_cast<int>(core::stn::kSchemaDescriptorSetSize))) {
      // The pool stays empty here, so every later New() returns null and every PbMessage built by
      // type name is invalid.
      return;
    }
    // BuildFile resolves imports against files already in the pool, so the set has to list each
    // file after the ones it depends on.
    for (const gpb::FileDescriptorProto& file : set.file()) pool_.BuildFile(file);
  }

  // Declared before factory_ because members are built in this order and the factory is given the
  // pool's address.
  gpb::DescriptorPool pool_;
  gpb::DynamicMessageFactory factory_;
};

// Null stands for both an absent message and an unknown field name, so after a non-null result the
// callers may dereference message_ without another check.
const gpb::FieldDescriptor* Field(const gpb::Message* message, std::string_view name) {
  if (message == nullptr) return nullptr;
  return message->GetDescriptor()->FindFieldByName(std::string(name));
}

// Bool and enum count as integers because the int64_t accessors carry them too: a bool as 0 or 1,
// an enum as its number.
bool IsInteger(const gpb::FieldDescriptor* f) {
  switch (f->cpp_type()) {
    case gpb::FieldDescriptor::CPPTYPE_INT32:
    case gpb::FieldDescriptor::CPPTYPE_INT64:
    case gpb::FieldDescriptor::CPPTYPE_UINT32:
    case gpb::FieldDescriptor::CPPTYPE_UINT64:
    case gpb::FieldDescriptor::CPPTYPE_BOOL:
    case gpb::FieldDescriptor::CPPTYPE_ENUM:
      return true;
    default:
      return false;
  }
}

}  // namespace

PbMessage::PbMessage(std::string_view type) : message_(Schema::Get().New(type)) {}
PbMessage::PbMessage(std::unique_ptr<gpb::Message> message) : message_(std::move(message)) {}
// The destructor and the moves are defined here because the header only forward-declares the
// protobuf Message, and unique_ptr needs the complete type to delete it. A moved-from PbMessage
// has valid() false.
PbMessage::~PbMessage() = default;
PbMessage::PbMessage(PbMessage&&) noexcept = default;
PbMessage& PbMessage::operator=(PbMessage&&) noexcept = default;

std::unique_ptr<PbMessage> PbMessage::Parse(std::string_view type, const std::string& bytes) {
  std::unique_ptr<gpb::Message> message = Schema::Get().New(type);
  if (message == nullptr || !message->ParseFromString(bytes)) return nullptr;
  // Plain new, since make_unique cannot reach the private constructor.
  return std::unique_ptr<PbMessage>(new PbMessage(std::move(message)));
}

bool PbMessage::Has(std::string_view field) const {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr) return false;
  const gpb::Reflection* r = message_->GetReflection();
  // HasField may only be asked about single fields, so a repeated one counts as present when it
  // has at least one element.
  return f->is_repeated() ? r->FieldSize(*message_, f) > 0 : r->HasField(*message_, f);
}

// Values for 32-bit fields keep only their low 32 bits: 4294967297 is stored as 1. String,
// floating-point and message fields are left as they are.
PbMessage& PbMessage::Set(std::string_view field, int64_t value) {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || f->is_repeated()) return *this;
  const gpb::Reflection* r = message_->GetReflection();
  switch (f->cpp_type()) {
    case gpb::FieldDescriptor::CPPTYPE_INT32:
      r->SetInt32(message_.get(), f, static_cast<int32_t>(value));
      break;
    case gpb::FieldDescriptor::CPPTYPE_INT64:
      r->SetInt64(message_.get(), f, value);
      break;
    case gpb::FieldDescriptor::CPPTYPE_UINT32:
      r->SetUInt32(message_.get(), f, static_cast<uint32_t>(value));
      break;
    case gpb::FieldDescriptor::CPPTYPE_UINT64:
      r->SetUInt64(message_.get(), f, static_cast<uint64_t>(value));
      break;
    case gpb::FieldDescriptor::CPPTYPE_BOOL:
      r->SetBool(message_.get(), f, value != 0);
      break;
    case gpb::FieldDescriptor::CPPTYPE_ENUM:
      // The raw number is accepted even when the enum does not define it: an open enum stores it,
      // a closed one puts it among the unknown fields.
      r->SetEnumValue(message_.get(), f, static_cast<int>(value));
      break;
    default:
      break;
  }
  return *this;
}

PbMessage& PbMessage::Set(std::string_view field, const std::string& value) {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  // CPPTYPE_STRING covers both string and bytes fields, so binary values pass through here as
  // well.
  if (f == nullptr || f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_STRING) {
    return *this;
  }
  message_->GetReflection()->SetString(message_.get(), f, value);
  return *this;
}

PbMessage& PbMessage::Set(std::string_view field, const PbMessage& value) {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_MESSAGE ||
      !value.valid()) {
    return *this;
  }
  gpb::Message* sub = message_->GetReflection()->MutableMessage(message_.get(), f);
  // Parsing clears the old content first, so this replaces and does not merge. MutableMessage has
  // already marked the field as present, even when the value has no bytes. The value's own type is
  // not compared with the field's; only its bytes count.
  sub->ParseFromString(value.Bytes());
  return *this;
}

PbMessage& PbMessage::Add(std::string_view field, const std::string& value) {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || !f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_STRING) {
    return *this;
  }
  message_->GetReflection()->AddString(message_.get(), f, value);
  return *this;
}

PbMessage& PbMessage::Add(std::string_view field, int64_t value) {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  // IsInteger turns other types away here, so the default branch below is not reached.
  if (f == nullptr || !f->is_repeated() || !IsInteger(f)) return *this;
  const gpb::Reflection* r = message_->GetReflection();
  switch (f->cpp_type()) {
    case gpb::FieldDescriptor::CPPTYPE_INT32:
      r->AddInt32(message_.get(), f, static_cast<int32_t>(value));
      break;
    case gpb::FieldDescriptor::CPPTYPE_INT64:
      r->AddInt64(message_.get(), f, value);
      break;
    case gpb::FieldDescriptor::CPPTYPE_UINT32:
      r->AddUInt32(message_.get(), f, static_cast<uint32_t>(value));
      break;
    case gpb::FieldDescriptor::CPPTYPE_UINT64:
      r->AddUInt64(message_.get(), f, static_cast<uint64_t>(value));
      break;
    case gpb::FieldDescriptor::CPPTYPE_BOOL:
      r->AddBool(message_.get(), f, value != 0);
      break;
    case gpb::FieldDescriptor::CPPTYPE_ENUM:
      r->AddEnumValue(message_.get(), f, static_cast<int>(value));
      break;
    default:
      break;
  }
  return *this;
}

PbMessage& PbMessage::Add(std::string_view field, const PbMessage& value) {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || !f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_MESSAGE ||
      !value.valid()) {
    return *this;
  }
  // The element is appended first and filled afterwards, so Count grows by one whatever the bytes
  // hold.
  message_->GetReflection()->AddMessage(message_.get(), f)->ParseFromString(value.Bytes());
  return *this;
}

std::string PbMessage::EncodingWith(std::string_view type, std::string encoding,
                                    std::string_view field, int64_t value) {
  // Needed only to reach the type's descriptor; an unknown type or field returns the encoding
  // unchanged.
  PbMessage empty(type);
  const gpb::FieldDescriptor* f = Field(empty.message_.get(), field);
  if (f == nullptr || f->is_repeated()) return encoding;
  switch (f->type()) {
    case gpb::FieldDescriptor::TYPE_INT32:
    case gpb::FieldDescriptor::TYPE_INT64:
    case gpb::FieldDescriptor::TYPE_UINT32:
    case gpb::FieldDescriptor::TYPE_UINT64:
    case gpb::FieldDescriptor::TYPE_BOOL:
    case gpb::FieldDescriptor::TYPE_ENUM: {
      // The plain integer types share one wire form, a varint of the value.
      gpb::UnknownFieldSet tail;
      // For field number 5 and value 300 this appends the bytes 28 AC 02: the tag 5 * 8 + 0, then
      // 300 in groups of seven bits. A negative value widens to ten bytes, which is also how
      // protobuf writes a negative int32.
      tail.AddVarint(f->number(), static_cast<uint64_t>(value));
      std::string bytes;
      tail.SerializeToString(&bytes);
      return encoding + bytes;
    }
    // Zigzag and fixed-width integers have another wire form (a sint32 of -1 is the varint 1), so
    // a plain varint would be misread. These are decoded, set and written again; an encoding that
    // does not parse comes back unchanged.
    default: {
      std::unique_ptr<PbMessage> message = Parse(type, encoding);
      if (!message) return encoding;
      message->Set(field, value);
      return message->Bytes();
    }
  }
}

// Count and MessageAt on this object do not see elements added this way, as they look at known
// fields only; they show up once Bytes() has been parsed again. There they follow the elements
// given to Add, in the order of the calls.
PbMessage& PbMessage::AddEncoded(std::string_view field, const std::string& encoding) {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || !f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_MESSAGE) {
    return *this;
  }
  // Kept as an unknown field of the same number: it is written out as it came,
  // after the known fields, which is where a reader finds it all the same.
  message_->GetReflection()->MutableUnknownFields(message_.get())->AddLengthDelimited(f->number(),
                                                                                    encoding);
  return *this;
}

// An unset field reads as its schema default. A uint64 above the int64_t range comes back
// negative: 18446744073709551615 reads as -1.
int64_t PbMessage::Int(std::string_view field) const {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || f->is_repeated() || !IsInteger(f)) return 0;
  const gpb::Reflection* r = message_->GetReflection();
  switch (f->cpp_type()) {
    case gpb::FieldDescriptor::CPPTYPE_INT32:
      return r->GetInt32(*message_, f);
    case gpb::FieldDescriptor::CPPTYPE_INT64:
      return r->GetInt64(*message_, f);
    case gpb::FieldDescriptor::CPPTYPE_UINT32:
      return r->GetUInt32(*message_, f);
    case gpb::FieldDescriptor::CPPTYPE_UINT64:
      return static_cast<int64_t>(r->GetUInt64(*message_, f));
    case gpb::FieldDescriptor::CPPTYPE_BOOL:
      return r->GetBool(*message_, f) ? 1 : 0;
    case gpb::FieldDescriptor::CPPTYPE_ENUM:
      return r->GetEnumValue(*message_, f);
    default:
      return 0;
  }
}

std::string PbMessage::Str(std::string_view field) const {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_STRING) {
    return std::string();
  }
  return message_->GetReflection()->GetString(*message_, f);
}

// A single field counts as 0 even when it is set; Has answers that question.
int PbMessage::Count(std::string_view field) const {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || !f->is_repeated()) return 0;
  return message_->GetReflection()->FieldSize(*message_, f);
}

int64_t PbMessage::IntAt(std::string_view field, int index) const {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  // Reflection does not define what an index out of range does, so it is checked first.
  // Non-integer types fall to the default branch below.
  if (f == nullptr || !f->is_repeated() || index < 0 || index >= Count(field)) return 0;
  const gpb::Reflection* r = message_->GetReflection();
  switch (f->cpp_type()) {
    case gpb::FieldDescriptor::CPPTYPE_INT32:
      return r->GetRepeatedInt32(*message_, f, index);
    case gpb::FieldDescriptor::CPPTYPE_INT64:
      return r->GetRepeatedInt64(*message_, f, index);
    case gpb::FieldDescriptor::CPPTYPE_UINT32:
      return r->GetRepeatedUInt32(*message_, f, index);
    case gpb::FieldDescriptor::CPPTYPE_UINT64:
      return static_cast<int64_t>(r->GetRepeatedUInt64(*message_, f, index));
    case gpb::FieldDescriptor::CPPTYPE_BOOL:
      return r->GetRepeatedBool(*message_, f, index) ? 1 : 0;
    case gpb::FieldDescriptor::CPPTYPE_ENUM:
      return r->GetRepeatedEnumValue(*message_, f, index);
    default:
      return 0;
  }
}

std::string PbMessage::StrAt(std::string_view field, int index) const {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || !f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_STRING ||
      index < 0 || index >= Count(field)) {
    return std::string();
  }
  return message_->GetReflection()->GetRepeatedString(*message_, f, index);
}

// The element belongs to this message, so a clone is handed out: it outlives the parent, and
// changes to it do not reach the parent.
std::unique_ptr<PbMessage> PbMessage::MessageAt(std::string_view field, int index) const {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || !f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_MESSAGE ||
      index < 0 || index >= Count(field)) {
    return nullptr;
  }
  const gpb::Message& sub = message_->GetReflection()->GetRepeatedMessage(*message_, f, index);
  std::unique_ptr<gpb::Message> copy(sub.New());
  copy->CopyFrom(sub);
  return std::unique_ptr<PbMessage>(new PbMessage(std::move(copy)));
}

// For an unset field GetMessage yields the type's default instance, so the result is an empty
// message and not null. Has tells the two cases apart.
std::unique_ptr<PbMessage> PbMessage::Sub(std::string_view field) const {
  const gpb::FieldDescriptor* f = Field(message_.get(), field);
  if (f == nullptr || f->is_repeated() || f->cpp_type() != gpb::FieldDescriptor::CPPTYPE_MESSAGE) {
    return nullptr;
  }
  const gpb::Message& sub = message_->GetReflection()->GetMessage(*message_, f);
  std::unique_ptr<gpb::Message> copy(sub.New());
  copy->CopyFrom(sub);
  return std::unique_ptr<PbMessage>(new PbMessage(std::move(copy)));
}

std::string PbMessage::Bytes() const {
  std::string out;
  // The partial form skips the check for required fields. An invalid PbMessage gives an empty
  // string, just like a message with nothing set.
  if (message_ != nullptr) message_->SerializePartialToString(&out);
  return out;
}

std::string PbMessage::DebugText() const {
  return message_ == nullptr ? std::string() : message_->ShortDebugString();
}

}  // namespace qtest::im
