#include "core/proto/src/Proto/pbbase.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/log/qlogger.h"
#include "core/proto/src/Proto/pb_registry.h"

namespace core::stn {

namespace gpb = google::protobuf;
using FD = gpb::FieldDescriptor;

namespace {

// Each call site names its field with a literal, so a thread remembers the
// field it last found for a type and a name's address: a table of pairs of
// entries indexed by both, the pair's first entry the one last used. A hit is
// checked against the field's own name.
const FD* FindField(const gpb::Message* msg, std::string_view field) {
  if (msg == nullptr) return nullptr;
  const gpb::Descriptor* type = msg->GetDescriptor();
  struct Entry {
    const gpb::Descriptor* type;
    const char* name;
    const FD* field;
    bool Holds(const gpb::Descriptor* t, std::string_view name_view) const {
      return type == t && name == name_view.data() && field->name() == name_view;
    }
  };
  constexpr int kPairBits = 7;
  thread_local Entry entries[size_t{2} << kPairBits] = {};
  uint64_t key =
      (reinterpret_cast<uintptr_t>(type) >> 3) * 31 + reinterpret_cast<uintptr_t>(field.data());
  Entry* pair = &entries[2 * ((key * 0x9E3779B97F4A7C15ull) >> (64 - kPairBits))];
  if (pair[0].Holds(type, field)) return pair[0].field;
  if (pair[1].Holds(type, field)) {
    std::swap(pair[0], pair[1]);
    return pair[0].field;
  }
  const FD* fd = PBRegistry::Instance().FindField(type, field);
  if (fd != nullptr) {
    pair[1] = pair[0];
    pair[0] = {type, field.data(), fd};
  }
  return fd;
}

// A repeated field's element, or a singular field that the decoded message holds
// or whose default is wanted. False when |index| is out of range.
bool Readable(const gpb::Message& msg, const FD& fd, int index) {
  if (fd.is_repeated()) return index >= 0 && index < msg.GetReflection()->FieldSize(msg, &fd);
  return index == 0;
}

int32_t ReadInt32(const gpb::Message& msg, const FD& fd, int index) {
  const gpb::Reflection* r = msg.GetReflection();
  bool rep = fd.is_repeated();
  switch (fd.cpp_type()) {
    case FD::CPPTYPE_INT32:
      return rep ? r->GetRepeatedInt32(msg, &fd, index) : r->GetInt32(msg, &fd);
    case FD::CPPTYPE_BOOL:
      return (rep ? r->GetRepeatedBool(msg, &fd, index) : r->GetBool(msg, &fd)) ? 1 : 0;
    case FD::CPPTYPE_ENUM:
      return rep ? r->GetRepeatedEnumValue(msg, &fd, index) : r->GetEnumValue(msg, &fd);
    default:
      return 0;
  }
}

std::string ReadString(const gpb::Message& msg, const FD& fd, int index) {
  const gpb::Reflection* r = msg.GetReflection();
  return fd.is_repeated() ? r->GetRepeatedString(msg, &fd, index) : r->GetString(msg, &fd);
}

int Size(const gpb::Message& msg, const FD& fd) {
  const gpb::Reflection* r = msg.GetReflection();
  if (fd.is_repeated()) return r->FieldSize(msg, &fd);
  return r->HasField(msg, &fd) ? 1 : 0;
}

void WriteInt64(gpb::Message* msg, const FD& fd, int64_t value);

void WriteInt32(gpb::Message* msg, const FD& fd, int32_t value) {
  const gpb::Reflection* r = msg->GetReflection();
  bool rep = fd.is_repeated();
  switch (fd.cpp_type()) {
    case FD::CPPTYPE_INT32:
      if (rep) {
        r->AddInt32(msg, &fd, value);
      } else if (fd.is_required() || value != fd.default_value_int32()) {
        r->SetInt32(msg, &fd, value);
      }
      break;
    case FD::CPPTYPE_BOOL:
      if (rep) {
        r->AddBool(msg, &fd, value != 0);
      } else if (fd.is_required() || (value != 0) != fd.default_value_bool()) {
        r->SetBool(msg, &fd, value != 0);
      }
      break;
    case FD::CPPTYPE_ENUM:
      if (rep) {
        r->AddEnumValue(msg, &fd, value);
      } else if (fd.is_required() || value != fd.default_value_enum()->number()) {
        r->SetEnumValue(msg, &fd, value);
      }
      break;
    case FD::CPPTYPE_INT64:
      WriteInt64(msg, fd, value);
      break;
    default:
      break;
  }
}

void WriteInt64(gpb::Message* msg, const FD& fd, int64_t value) {
  if (fd.cpp_type() != FD::CPPTYPE_INT64) {
    // Narrowing is the caller's choice of member type; keep the low 32 bits.
    WriteInt32(msg, fd, static_cast<int32_t>(value));
    return;
  }
  const gpb::Reflection* r = msg->GetReflection();
  if (fd.is_repeated()) {
    r->AddInt64(msg, &fd, value);
  } else if (fd.is_required() || value != fd.default_value_int64()) {
    r->SetInt64(msg, &fd, value);
  }
}

void WriteString(gpb::Message* msg, const FD& fd, const std::string& value) {
  if (fd.cpp_type() != FD::CPPTYPE_STRING) return;
  const gpb::Reflection* r = msg->GetReflection();
  if (fd.is_repeated()) {
    r->AddString(msg, &fd, value);
  } else if (fd.is_required() || value != fd.default_value_string()) {
    r->SetString(msg, &fd, value);
  }
}

// The messages of an encode or a decode live on their thread's arena: made by
// moving a pointer through a block the thread keeps, and all gone at once when
// the outermost call of the thread ends. A message on the heap allocates each
// of its sub-messages, and its delete visits every field of each of them. A
// call made while the thread ends gets a message on the heap.
class CallMessage {
 public:
  explicit CallMessage(const char* type_name) {
    ThreadArena* arena = ThreadArena::Get();
    if (arena != nullptr) {
      msg_ = PBRegistry::Instance().NewMessage(type_name, &arena->arena);
      ++arena->depth;
      arena_ = arena;
    } else {
      owned_.reset(PBRegistry::Instance().NewMessage(type_name));
      msg_ = owned_.get();
    }
  }

  ~CallMessage() {
    // What the thread's block cannot hold goes back to the heap here too.
    if (arena_ != nullptr && --arena_->depth == 0) arena_->arena.Reset();
  }

  CallMessage(const CallMessage&) = delete;
  CallMessage& operator=(const CallMessage&) = delete;

  // Null when the registry has no such type.
  gpb::Message* get() const { return msg_; }

 private:
  struct ThreadArena {
    static constexpr size_t kBlock = 8 * 1024;
    // Null once the thread's arena is destroyed; a plain flag outlives it.
    static ThreadArena* Get() {
      thread_local bool gone = false;
      if (gone) return nullptr;
      thread_local ThreadArena arena(&gone);
      return &arena;
    }
    explicit ThreadArena(bool* gone_flag)
        : gone(gone_flag), block(new char[kBlock]), arena(block.get(), kBlock) {}
    ~ThreadArena() { *gone = true; }
    bool* gone;
    std::unique_ptr<char[]> block;
    gpb::Arena arena;
    int depth = 0;
  };

  gpb::Message* msg_ = nullptr;
  std::unique_ptr<gpb::Message> owned_;
  ThreadArena* arena_ = nullptr;
};

}  // namespace

bool PBBase::unserializeFromPBData(const void* data, size_t length) {
  CallMessage msg(typeName());
  // Required fields may be missing: they then read as their defaults. The
  // message is new, so it is merged into without being cleared first.
  bool parsed = msg.get() != nullptr && length <= static_cast<size_t>(INT_MAX) &&
                (length == 0 || msg.get()->ParseFrom<gpb::MessageLite::kMergePartial>(
                                    gpb::StringPiece(static_cast<const char*>(data), length)));
  if (!parsed) {
    qinfo("").TSF("PROTO -> Decode PB failure %0)", typeName());
    return false;
  }
  return unserializeFromPBMsg(msg.get(), false);
}

std::string PBBase::serializeToPBData() const {
  CallMessage msg(typeName());
  if (msg.get() == nullptr) return std::string();
  serializeToPBMsg(msg.get());
  std::string out;
  msg.get()->SerializePartialToString(&out);
  return out;
}

int32_t PBBase::getInt32(const gpb::Message* msg, std::string_view field, int index) {
  const FD* fd = FindField(msg, field);
  if (fd == nullptr || !Readable(*msg, *fd, index)) return 0;
  return ReadInt32(*msg, *fd, index);
}

int64_t PBBase::getInt64(const gpb::Message* msg, std::string_view field, int index) {
  const FD* fd = FindField(msg, field);
  if (fd == nullptr || !Readable(*msg, *fd, index)) return 0;
  if (fd->cpp_type() != FD::CPPTYPE_INT64) return ReadInt32(*msg, *fd, index);
  const gpb::Reflection* r = msg->GetReflection();
  return fd->is_repeated() ? r->GetRepeatedInt64(*msg, fd, index) : r->GetInt64(*msg, fd);
}

std::string PBBase::getString(const gpb::Message* msg, std::string_view field, int index) {
  const FD* fd = FindField(msg, field);
  if (fd == nullptr || fd->cpp_type() != FD::CPPTYPE_STRING || !Readable(*msg, *fd, index)) {
    return std::string();
  }
  return ReadString(*msg, *fd, index);
}

const gpb::Message* PBBase::getSubMessage(const gpb::Message* msg, std::string_view field,
                                          int index) {
  const FD* fd = FindField(msg, field);
  if (fd == nullptr || fd->cpp_type() != FD::CPPTYPE_MESSAGE || !Readable(*msg, *fd, index)) {
    return nullptr;
  }
  const gpb::Reflection* r = msg->GetReflection();
  return fd->is_repeated() ? &r->GetRepeatedMessage(*msg, fd, index) : &r->GetMessage(*msg, fd);
}

int PBBase::getSize(const gpb::Message* msg, std::string_view field) {
  const FD* fd = FindField(msg, field);
  return fd == nullptr ? 0 : Size(*msg, *fd);
}

void PBBase::freeMessage(const gpb::Message* msg) { delete msg; }

void PBBase::setInt32(gpb::Message* msg, std::string_view field, int32_t value) {
  if (const FD* fd = FindField(msg, field)) WriteInt32(msg, *fd, value);
}

void PBBase::setInt64(gpb::Message* msg, std::string_view field, int64_t value) {
  if (const FD* fd = FindField(msg, field)) WriteInt64(msg, *fd, value);
}

void PBBase::setString(gpb::Message* msg, std::string_view field, const std::string& value) {
  if (const FD* fd = FindField(msg, field)) WriteString(msg, *fd, value);
}

gpb::Message* PBBase::addSubMessage(gpb::Message* msg, std::string_view field) {
  const FD* fd = FindField(msg, field);
  if (fd == nullptr || fd->cpp_type() != FD::CPPTYPE_MESSAGE) return nullptr;
  const gpb::Reflection* r = msg->GetReflection();
  return fd->is_repeated() ? r->AddMessage(msg, fd) : r->MutableMessage(msg, fd);
}

void PBBase::readStrings(const gpb::Message* msg, std::string_view field,
                         std::vector<std::string>* out) {
  out->clear();
  const FD* fd = FindField(msg, field);
  if (fd == nullptr) return;
  bool text = fd->cpp_type() == FD::CPPTYPE_STRING;
  const int n = Size(*msg, *fd);
  out->reserve(n);
  for (int i = 0; i < n; ++i) {
    out->push_back(text ? ReadString(*msg, *fd, i) : std::string());
  }
}

void PBBase::readInt32s(const gpb::Message* msg, std::string_view field,
                        std::vector<int32_t>* out) {
  out->clear();
  const FD* fd = FindField(msg, field);
  if (fd == nullptr) return;
  const int n = Size(*msg, *fd);
  out->reserve(n);
  for (int i = 0; i < n; ++i) out->push_back(ReadInt32(*msg, *fd, i));
}

void PBBase::readObject(const gpb::Message* msg, std::string_view field, PBBase* out) {
  out->unserializeFromPBMsg(getSubMessage(msg, field, 0), false);
}

void PBBase::writeStrings(gpb::Message* msg, std::string_view field,
                          const std::vector<std::string>& values) {
  if (values.empty()) return;
  if (const FD* fd = FindField(msg, field)) {
    for (const std::string& value : values) WriteString(msg, *fd, value);
  }
}

void PBBase::writeInt32s(gpb::Message* msg, std::string_view field,
                         const std::vector<int32_t>& values) {
  if (values.empty()) return;
  if (const FD* fd = FindField(msg, field)) {
    for (int32_t value : values) WriteInt32(msg, *fd, value);
  }
}

void PBBase::writeObject(gpb::Message* msg, std::string_view field, const PBBase& value) {
  if (gpb::Message* sub = addSubMessage(msg, field)) value.serializeToPBMsg(sub);
}

}  // namespace core::stn
