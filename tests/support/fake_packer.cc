/*
 * Points the global packer hooks of the networking core at functions that speak the fake protocol,
 * and puts the earlier ones back on request. On the long link, LongPack turns a command and task
 * id into a packet, and LongUnpack turns received bytes back into such a pair, from which the
 * small predicates tell pushes, noop replies and answers apart. On the short link, ShortPack
 * writes the HTTP request and Decrypt opens encrypted payloads. The hooks get no context argument,
 * so they find the login data through one process-wide owner; a second install replaces the first
 * one's owner.
 */
#include "tests/support/fake_packer.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/comm/http.h"
#include "core/stn/src/longlink_packer.h"
#include "core/stn/src/shortlink_packer.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_payload_cipher.h"
#include "tests/support/fake_protocol.h"

namespace qtest {
namespace {

using core::stn::longlink_tracker;
using core::stn::shortlink_tracker;

// Not owned: the FakeProtocol must outlive its installation and any hook call still using it. Null
// when nothing is installed, so each hook that loads it checks first.
std::atomic<FakeProtocol*> g_owner{nullptr};

// Neutral() fills this by position, so the fields must keep the order of its initializer. A new
// hook needs an entry here, in Neutral(), and in both the install and uninstall functions.
struct SavedHooks {
  decltype(core::stn::longlink_make_tracker) longlink_make_tracker;
  decltype(core::stn::longlink_pack) longlink_pack;
  decltype(core::stn::longlink_unpack) longlink_unpack;
  decltype(core::stn::longlink_noop_cmd) longlink_noop_cmd;
  decltype(core::stn::longlink_is_noop_resp) longlink_is_noop_resp;
  decltype(core::stn::longlink_signal_cmd) longlink_signal_cmd;
  decltype(core::stn::longlink_noop_req_fill) longlink_noop_req_fill;
  decltype(core::stn::longlink_noop_resp_read) longlink_noop_resp_read;
  decltype(core::stn::longlink_fixed_noop_interval) longlink_fixed_noop_interval;
  decltype(core::stn::longlink_connect_needs_verify) longlink_connect_needs_verify;
  decltype(core::stn::longlink_is_push) longlink_is_push;
  decltype(core::stn::longlink_is_identify_resp) longlink_is_identify_resp;
  decltype(core::stn::shortlink_make_tracker) shortlink_make_tracker;
  decltype(core::stn::shortlink_pack) shortlink_pack;
  decltype(core::stn::DecryptPayload) DecryptPayload;
};

// The neutral hooks as they were before the first install.
const SavedHooks& Neutral() {
  // A function-local static is initialized once, on the first call. That call has to come before
  // any hook is overwritten; later calls return the same saved values.
  static const SavedHooks saved{core::stn::longlink_make_tracker,
                                core::stn::longlink_pack,
                                core::stn::longlink_unpack,
                                core::stn::longlink_noop_cmd,
                                core::stn::longlink_is_noop_resp,
                                core::stn::longlink_signal_cmd,
                                core::stn::longlink_noop_req_fill,
                                core::stn::longlink_noop_resp_read,
                                core::stn::longlink_fixed_noop_interval,
                                core::stn::longlink_connect_needs_verify,
                                core::stn::longlink_is_push,
                                core::stn::longlink_is_identify_resp,
                                core::stn::shortlink_make_tracker,
                                core::stn::shortlink_pack,
                                core::stn::DecryptPayload};
  return saved;
}

std::string Text(const AutoBuffer& buffer) { return ToString(buffer); }

void Append(AutoBuffer& out, const std::string& bytes) {
  out.Write(AutoBuffer::ESeekEnd, bytes.data(), bytes.size());
}

longlink_tracker* LongMakeTracker() { return new longlink_tracker(); }

// The packet id is the low 16 bits of the task id, and LongUnpack hands it back as the task id of
// the reply. Only task ids up to 65535 survive the round trip: 70000 would go out as 4464.
void LongPack(uint32_t cmdid, uint32_t taskid, const AutoBuffer& body, const AutoBuffer& extension,
              AutoBuffer& packed, longlink_tracker*) {
  uint16_t packet_id = static_cast<uint16_t>(taskid & 0xFFFF);
  std::string packet;
  switch (cmdid) {
    case kCmdNoop:
      packet = mqtt::MakePingReq();
      break;
    case kCmdConnect: {
      FakeProtocol* owner = g_owner.load();
      packet = mqtt::MakeConnect(owner != nullptr ? owner->client_id() : std::string());
      break;
    }
    // For a publish the body holds the topic and the extension the payload; LongUnpack fills the
    // two buffers the same way.
    case kCmdPublish:
      packet = mqtt::MakePublish(Text(body), Text(extension), packet_id);
      break;
    case kCmdDisconnect:
      packet = mqtt::MakeDisconnect(Text(body));
      break;
    case kCmdSubscribe:
      packet = mqtt::MakeSubscribe(packet_id, Text(body));
      break;
    case kCmdUnsubscribe:
      packet = mqtt::MakeUnsubscribe(packet_id, Text(body));
      break;
    case kCmdPubAck:
      packet = mqtt::MakePubAck(packet_id);
      break;
    // A command without a packet form leaves |packet| empty, and nothing is appended.
    default:
      break;
  }
  if (!packet.empty()) Append(packed, packet);
  // Append writes at the end, so the position is moved back for a reader that starts from the
  // current one.
  packed.Seek(0, AutoBuffer::ESeekStart);
}

// CONTINUE means more bytes are needed, FALSE that the packet is malformed. The ids and buffers
// are meaningful only with OK.
int LongUnpack(const AutoBuffer& packed, uint32_t& cmdid, uint32_t& taskid, size_t& package_len,
               AutoBuffer& body, AutoBuffer& extension, longlink_tracker*) {
  mqtt::Frame frame;
  int parsed = mqtt::ParseFrame(packed.Ptr(), packed.Length(), frame);
  if (parsed == mqtt::kFrameIncomplete) return core::stn::LONGLINK_UNPACK_CONTINUE;
  if (parsed != mqtt::kFrameOk) return core::stn::LONGLINK_UNPACK_FALSE;
  // Covers just the first packet, even if |packed| already holds the start of another.
  package_len = frame.length;

  uint16_t packet_id = 0;
  std::string rest;
  switch (frame.type()) {
    // This packet has no packet id to return, so it gets a fixed task id. LongIsIdentifyResp
    // compares task ids, so the connect request must have been sent under the same one to be
    // matched.
    case mqtt::kConnAck:
      cmdid = kCmdConnect;
      taskid = kConnAckTaskId;
      Assign(body, frame.remaining);
      break;
    case mqtt::kPublish: {
      std::string topic, payload;
      if (!mqtt::ReadPublish(frame, topic, packet_id, payload)) {
        return core::stn::LONGLINK_UNPACK_FALSE;
      }
      // Task id 0 is what LongIsPush looks for.
      cmdid = 0;
      taskid = 0;
      Assign(body, topic);
      Assign(extension, payload);
      FakeProtocol* owner = g_owner.load();
      // The push is delivered with task id 0, which would lose the packet id, so the owner is told
      // of it here. Only QoS 1 is reported.
      if (frame.qos() == 1 && owner != nullptr) owner->NoteQos1Publish(packet_id);
      break;
    }
    case mqtt::kPubAck:
    case mqtt::kSubAck:
    case mqtt::kUnsubAck:
      if (!mqtt::ReadPacketId(frame, packet_id, rest)) return core::stn::LONGLINK_UNPACK_FALSE;
      // The ack type decides which command is being answered, and the packet id which task. What
      // follows the id, such as the status byte and payload of a publish ack, becomes the body.
      cmdid = frame.type() == mqtt::kPubAck   ? kCmdPublish
              : frame.type() == mqtt::kSubAck ? kCmdSubscribe
                                              : kCmdUnsubscribe;
      taskid = packet_id;
      Assign(body, rest);
      break;
    // A ping reply carries no id either; this fixed pair is exactly what LongIsNoopResp tests for.
    case mqtt::kPingResp:
      cmdid = kCmdNoop;
      taskid = kNoopTaskId;
      body.Reset();
      break;
    // Any other packet type is not an error: with task id 0 it is passed on as a push, its whole
    // contents in the body.
    default:
      cmdid = 0;
      taskid = 0;
      Assign(body, frame.remaining);
      break;
  }
  return core::stn::LONGLINK_UNPACK_OK;
}

uint32_t LongNoopCmd() { return kCmdNoop; }

bool LongIsNoopResp(uint32_t taskid, uint32_t cmdid, uint32_t, const AutoBuffer&,
                    const AutoBuffer&) {
  return taskid == kNoopTaskId && cmdid == kCmdNoop;
}

uint32_t LongSignalCmd() { return kCmdSignal; }
// Ping packets are empty, so there is nothing to fill in or read back.
void LongNoopReqFill(AutoBuffer&, AutoBuffer&) {}
void LongNoopRespRead(const AutoBuffer&, const AutoBuffer&) {}
uint32_t LongFixedNoopInterval() { return 0; }
bool LongConnectNeedsVerify() { return false; }

bool LongIsPush(uint32_t, uint32_t taskid, const AutoBuffer&, const AutoBuffer&) {
  return taskid == 0;
}

bool LongIsIdentifyResp(uint32_t sent_taskid, uint32_t, uint32_t recv_taskid, const AutoBuffer&,
                        const AutoBuffer&) {
  // Zero marks a push, so it must never match a sent task, even one whose id is 0.
  return sent_taskid != 0 && sent_taskid == recv_taskid;
}

shortlink_tracker* ShortMakeTracker() { return new shortlink_tracker(); }

// The {"key":"value"} items of |text|, in order.
std::vector<std::pair<std::string, std::string>> Items(const std::string& text) {
  // Collects every quoted string first and pairs them afterwards, ignoring the punctuation
  // between. {"method":"PUT","A":"1"} gives method, PUT, A, 1 and so the pairs (method, PUT) and
  // (A, 1). Backslash escapes are not understood: a quote inside a value ends it.
  std::vector<std::string> quoted;
  size_t pos = 0;
  while ((pos = text.find('"', pos)) != std::string::npos) {
    size_t end = text.find('"', pos + 1);
    // An unclosed quote ends the scan, keeping the strings found so far.
    if (end == std::string::npos) break;
    quoted.push_back(text.substr(pos + 1, end - pos - 1));
    pos = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> items;
  // Writing the bound as i + 1 drops a last key without a value and also copes with an empty list,
  // where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < quoted.size(); i += 2) items.emplace_back(quoted[i], quoted[i + 1]);
  return items;
}

// The comparison is case-sensitive, and any other name, "post" included, becomes GET.
int MethodOf(const std::string& name) {
  if (name == "POST") return http::kPost;
  if (name == "PUT") return http::kPut;
  if (name == "DELETE") return http::kDelete;
  return http::kGet;
}

void ShortPack(const std::string& url, const std::map<std::string, std::string>& headers,
               const AutoBuffer& body, const AutoBuffer& extension, AutoBuffer& out,
               shortlink_tracker*) {
  http::Builder builder(http::Builder::kRequest);
  builder.Request().SetUrl(url);
  builder.Request().SetVersion(http::kVersion1_1);
  for (const auto& [name, value] : headers) builder.Fields().Insert(name, value);

  std::string content;
  // These two paths carry an encrypted body and the login data; any other URL is sent as a plain
  // request shaped by the extension.
  if (url == "/im" || url == "/route") {
    FakeProtocol* owner = g_owner.load();
    builder.Request().SetMethod(http::kPost);
    // Encrypt first, then Base64. DecodeFakeShortLinkBody undoes the two steps in reverse order.
    content = Base64(FakeEncryptPayload(Text(body)));
    builder.Fields().Insert("cid", Base64(owner != nullptr ? owner->client_id() : ""));
    if (url == "/route") {
      builder.Fields().Insert("userId", Base64(owner != nullptr ? owner->user_id() : ""));
    }
    // Counts the Base64 text, which is what is sent, not the shorter clear body.
    builder.Fields().Insert("Content-Length", std::to_string(content.size()));
    builder.Fields().InsertPair(http::HeaderFields::MakeContentTypeOctetStream());
  } else {
    // The extension carries {"key":"value"} items: "method", then extra headers.
    int method = http::kGet;
    // Without a "method" item the request stays a GET; if there are several, the last one wins.
    for (const auto& [key, value] : Items(Text(extension))) {
      if (key == "method") {
        method = MethodOf(value);
      } else {
        builder.Fields().Insert(key, value);
      }
    }
    builder.Request().SetMethod(method);
    // The body goes out unchanged here, and this branch adds no length header of its own.
    content = Text(body);
  }
  builder.HeaderToBuffer(out);
  if (!content.empty()) out.Write(content.data(), content.size());
}

// Returns null with |out_len| at 0 for empty input or when decryption fails. The unnamed flag has
// no effect; |check_clock| is passed through.
std::unique_ptr<unsigned char[]> Decrypt(const unsigned char* data, size_t len, size_t& out_len,
                                         bool, bool check_clock) {
  out_len = 0;
  if (data == nullptr || len == 0) return nullptr;
  std::optional<std::string> clear =
      FakeDecryptPayload(std::string(reinterpret_cast<const char*>(data), len), check_clock);
  if (!clear) return nullptr;
  // make_unique zeroes the array, so the extra byte ends the text with a zero that |out_len|
  // leaves out: 5 clear bytes take 6 and report 5.
  auto plain = std::make_unique<unsigned char[]>(clear->size() + 1);
  memcpy(plain.get(), clear->data(), clear->size());
  out_len = clear->size();
  return plain;
}

}  // namespace

void InstallFakePacker(FakeProtocol* owner) {
  // Called for its side effect: the hooks must be saved before the first assignment below, or
  // uninstalling would restore the fake ones.
  Neutral();
  // Set before the hooks, so that a hook called right after being installed already finds its
  // owner.
  g_owner.store(owner);
  core::stn::longlink_make_tracker = &LongMakeTracker;
  core::stn::longlink_pack = &LongPack;
  core::stn::longlink_unpack = &LongUnpack;
  core::stn::longlink_noop_cmd = &LongNoopCmd;
  core::stn::longlink_is_noop_resp = &LongIsNoopResp;
  core::stn::longlink_signal_cmd = &LongSignalCmd;
  core::stn::longlink_noop_req_fill = &LongNoopReqFill;
  core::stn::longlink_noop_resp_read = &LongNoopRespRead;
  core::stn::longlink_fixed_noop_interval = &LongFixedNoopInterval;
  core::stn::longlink_connect_needs_verify = &LongConnectNeedsVerify;
  core::stn::longlink_is_push = &LongIsPush;
  core::stn::longlink_is_identify_resp = &LongIsIdentifyResp;
  core::stn::shortlink_make_tracker = &ShortMakeTracker;
  core::stn::shortlink_pack = &ShortPack;
  core::stn::DecryptPayload = &Decrypt;
}

// The hooks are swapped one at a time, so traffic should be stopped around this call and the
// install. Without an earlier install it merely writes the current hooks back.
void UninstallFakePacker() {
  const SavedHooks& neutral = Neutral();
  core::stn::longlink_make_tracker = neutral.longlink_make_tracker;
  core::stn::longlink_pack = neutral.longlink_pack;
  core::stn::longlink_unpack = neutral.longlink_unpack;
  core::stn::longlink_noop_cmd = neutral.longlink_noop_cmd;
  core::stn::longlink_is_noop_resp = neutral.longlink_is_noop_resp;
  core::stn::longlink_signal_cmd = neutral.longlink_signal_cmd;
  core::stn::longlink_noop_req_fill = neutral.longlink_noop_req_fill;
  core::stn::longlink_noop_resp_read = neutral.longlink_noop_resp_read;
  core::stn::longlink_fixed_noop_interval = neutral.longlink_fixed_noop_interval;
  core::stn::longlink_connect_needs_verify = neutral.longlink_connect_needs_verify;
  core::stn::longlink_is_push = neutral.longlink_is_push;
  core::stn::longlink_is_identify_resp = neutral.longlink_is_identify_resp;
  core::stn::shortlink_make_tracker = neutral.shortlink_make_tracker;
  core::stn::shortlink_pack = neutral.shortlink_pack;
  core::stn::DecryptPayload = neutral.DecryptPayload;
  // Cleared last, once no hook variable points at the fake functions any more.
  g_owner.store(nullptr);
}

std::optional<std::string> DecodeFakeShortLinkBody(const std::string& text) {
  // Expects the request body alone, without the HTTP header, and decrypts it with the clock check
  // on.
  return FakeDecryptPayload(UnBase64(text), true);
}

}  // namespace qtest
