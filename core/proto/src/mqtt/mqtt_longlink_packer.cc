/*
 * Translates between the transport's tasks and MQTT packets on the long link. Going out,
 * longlink_pack picks a builder by command id and writes the low half of the sequence as packet
 * identifier. Coming in, longlink_unpack measures the first packet in the receive buffer, waits
 * until it is complete, then splits it into command id, sequence, body and extension. Answers find
 * their task through the echoed identifier, while packets without one get fixed sequences that the
 * predicates further down recognise. The shared state is g_push_ack, which is called for pushes
 * that need an acknowledgement.
 */
#include "core/proto/src/mqtt/mqtt_longlink_packer.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/proto/src/business/mqtt_puback_task.h"
#include "core/proto/src/mqtt/mqtt_builders.h"
#include "core/proto/src/mqtt/mqtt_command.h"
#include "core/proto/src/mqtt/mqtt_readers.h"
#include "core/proto/src/payload_cipher.h"
#include "core/stn/stn_logic.h"

namespace core::proto {
namespace {

void StartPubAckTask(uint16_t message_id) {
  // The callback hub deletes the task when the transport ends it.
  auto* task = new core::stn::MQTTPubAckTask(message_id);
  core::stn::StartTask(*task);
}

// Atomic so that SetPushAckStarter can swap it while longlink_unpack loads it on another thread.
// It never holds null, because the setter turns null into the default, so the call site needs no
// check.
std::atomic<PushAckStarter> g_push_ack{&StartPubAckTask};

// The body's text up to its first zero byte.
std::string_view BodyText(const AutoBuffer& body) {
  // The body need not end in a zero byte, so the scan below is bounded by its length.
  if (body.Length() == 0) return std::string_view();
  const char* text = static_cast<const char*>(body.Ptr());
  return std::string_view(text, strnlen(text, body.Length()));
}

void Put(AutoBuffer& buffer, const unsigned char* data, size_t len) {
  if (len > 0) buffer.Write(data, len);
}

uint16_t BigEndian16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

longlink_tracker* longlink_tracker_new() { return new longlink_tracker(); }

void longlink_pack(uint32_t cmdid, uint32_t seq, const AutoBuffer& body,
                   const AutoBuffer& extension, AutoBuffer& packed, longlink_tracker*) {
  // An MQTT identifier has two bytes, so the upper half of |seq| is dropped: 0x10102 goes out as
  // 0x0102. The answer comes back with that short value as its sequence.
  uint16_t identifier = static_cast<uint16_t>(seq & 0xFFFF);
  switch (cmdid) {
    case kMqttCmdPingReq:
      mqtt_pack_pingreq(packed);
      break;
    case kMqttCmdConnect:
      mqtt_pack_connect(packed);
      break;
    case kMqttCmdPublish:
      mqtt_pack_publish(BodyText(body), static_cast<const unsigned char*>(extension.Ptr()),
                        extension.Length(), true, true, 1, identifier, packed);
      break;
    case kMqttCmdDisconnect:
      // The first body byte is the disconnect flag; an empty body counts as 0 and is not
      // dereferenced.
      mqtt_pack_disconnect(packed,
                           body.Length() > 0 ? *static_cast<const uint8_t*>(body.Ptr()) : 0);
      break;
    case kMqttCmdSubscribe:
      mqtt_pack_subscribe(BodyText(body), identifier, packed);
      break;
    case kMqttCmdUnsubscribe:
      mqtt_pack_unsubscribe(BodyText(body), identifier, packed);
      break;
    case kMqttCmdPubAck:
      mqtt_pack_puback(identifier, packed);
      break;
    // kMqttCmdSignalKeep ends up here too, so it puts no bytes into |packed|.
    default:
      break;
  }
  // Writing leaves the cursor behind the last byte; whoever sends the packet reads from the
  // cursor.
  packed.Seek(0, AutoBuffer::ESeekStart);
}

int longlink_unpack(const AutoBuffer& received, uint32_t& cmdid, uint32_t& seq, size_t& package_len,
                    AutoBuffer& body, AutoBuffer& extension, longlink_tracker*) {
  const auto* p = static_cast<const unsigned char*>(received.Ptr());
  size_t available = received.Length();
  // The smallest packet is two bytes: the type byte and a one-byte remaining length.
  if (available < 2) return core::stn::LONGLINK_UNPACK_CONTINUE;
  int n = mqtt_remaining_length_size(p, available);
  if (n < 0) return core::stn::LONGLINK_UNPACK_FALSE;
  if (n == 0) return core::stn::LONGLINK_UNPACK_CONTINUE;
  size_t header = 1 + static_cast<size_t>(n);
  size_t r = mqtt_remaining_length(p, available);
  // For 20 02 00 00 the length field takes one byte, so header is 2, r is 2 and total is 4.
  size_t total = header + r;
  // Refused on its header: a declared oversized packet is never buffered.
  if (total > kMqttMaxPacketLength) {
    package_len = total;
    return core::stn::LONGLINK_UNPACK_FALSE;
  }
  // This comes after the size limit, so an oversized packet is refused instead of waited for.
  // Below this line all bytes up to |total| may be read.
  if (available < total) return core::stn::LONGLINK_UNPACK_CONTINUE;

  switch (p[0] >> 4) {
    case 0x2:  // CONNACK
      cmdid = kMqttCmdConnect;
      seq = kMqttIdentifySequence;
      Put(body, p + header, r);
      break;
    case 0x3: {  // PUBLISH pushed by the server
      MqttPublishLayout layout;
      // Given |total| and not |available|, so that a wrong length inside the packet cannot reach
      // into the next packet in the stream.
      if (!mqtt_publish_layout(p, total, layout)) return core::stn::LONGLINK_UNPACK_FALSE;
      cmdid = 0;
      seq = kMqttPushSequence;
      Put(body, p + layout.topic_offset, layout.topic_length);
      Put(extension, p + layout.payload_offset, layout.payload_length);
      // Mask 0x06 selects the QoS bits. 0x32 leaves 0x02, QoS 1, and is acknowledged; 0x30 (QoS 0)
      // and 0x34 (QoS 2) are not. For QoS 1 the layout has already checked that the identifier
      // lies inside the packet.
      if ((p[0] & 0x06) == 0x02) g_push_ack.load()(BigEndian16(p + layout.identifier_offset));
      break;
    }
    case 0x4: {  // PUBACK: status byte, then the encrypted answer
      if (r < 2) return core::stn::LONGLINK_UNPACK_FALSE;
      cmdid = kMqttCmdPublish;
      seq = BigEndian16(p + header);
      size_t k = r - 2;
      const unsigned char* rest = p + header + 2;
      // |rest| starts at the status byte, so the encrypted part begins one byte later and is k - 1
      // bytes long. With k == 0 the body stays empty.
      if (k >= 2) {
        size_t plain_len = 0;
        std::unique_ptr<unsigned char[]> plain =
            DecryptPayload(rest + 1, k - 1, plain_len, false, true);
        // The status byte alone would read as the server's verdict (0 is
        // success, with nothing in it): an answer that does not decrypt (a
        // clock a day away from the server's, say) is left empty, which
        // reads as a failed decode.
        if (plain) {
          Put(body, rest, 1);
          Put(body, plain.get(), plain_len);
        }
      } else if (k == 1) {
        Put(body, rest, 1);
      }
      break;
    }
    case 0x9:    // SUBACK
    case 0xB: {  // UNSUBACK
      if (r < 2) return core::stn::LONGLINK_UNPACK_FALSE;
      cmdid = (p[0] >> 4) == 0x9 ? kMqttCmdSubscribe : kMqttCmdUnsubscribe;
      seq = BigEndian16(p + header);
      Put(body, p + header + 2, r - 2);
      break;
    }
    case 0xD:  // PINGRESP
      cmdid = kMqttCmdPingReq;
      seq = kMqttNoopSequence;
      // The whole packet goes into the body, fixed header included, since a PINGRESP normally
      // carries nothing after it.
      Put(body, p, total);
      break;
    default:
      // |cmdid| and |seq| keep what the caller put into them, so the caller has to initialise both
      // before the call.
      Put(body, p, total);
      break;
  }
  // The caller removes this many bytes before it asks for the next packet.
  package_len = total;
  return core::stn::LONGLINK_UNPACK_OK;
}

uint32_t longlink_noop_cmdid() { return kMqttCmdPingReq; }

bool longlink_noop_isresp(uint32_t taskid, uint32_t cmdid, uint32_t, const AutoBuffer&,
                          const AutoBuffer&) {
  return taskid == kMqttNoopSequence && cmdid == kMqttCmdPingReq;
}

uint32_t signal_keep_cmdid() { return kMqttCmdSignalKeep; }

void longlink_noop_req_body(AutoBuffer&, AutoBuffer&) {}

void longlink_noop_resp_body(const AutoBuffer&, const AutoBuffer&) {}

uint32_t longlink_noop_interval() { return 0; }

bool longlink_complexconnect_need_verify() { return false; }

bool longlink_ispush(uint32_t, uint32_t taskid, const AutoBuffer&, const AutoBuffer&) {
  return taskid == kMqttPushSequence;
}

// The zero check is needed because pushes arrive with sequence 0: without it, a push would pass
// for the answer to an identify request that was never sent.
bool longlink_identify_isresp(uint32_t sent_seq, uint32_t, uint32_t recv_seq, const AutoBuffer&,
                              const AutoBuffer&) {
  return sent_seq != 0 && sent_seq == recv_seq;
}

void SetPushAckStarter(PushAckStarter starter) {
  g_push_ack.store(starter != nullptr ? starter : &StartPubAckTask);
}

void InstallLongLinkPacker() {
  core::stn::longlink_make_tracker = &longlink_tracker_new;
  core::stn::longlink_pack = &longlink_pack;
  core::stn::longlink_unpack = &longlink_unpack;
  core::stn::longlink_noop_cmd = &longlink_noop_cmdid;
  core::stn::longlink_is_noop_resp = &longlink_noop_isresp;
  core::stn::longlink_signal_cmd = &signal_keep_cmdid;
  core::stn::longlink_noop_req_fill = &longlink_noop_req_body;
  core::stn::longlink_noop_resp_read = &longlink_noop_resp_body;
  core::stn::longlink_fixed_noop_interval = &longlink_noop_interval;
  core::stn::longlink_connect_needs_verify = &longlink_complexconnect_need_verify;
  core::stn::longlink_is_push = &longlink_ispush;
  core::stn::longlink_is_identify_resp = &longlink_identify_isresp;
}

}  // namespace core::proto
