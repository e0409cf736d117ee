// The long-link packer of the IM protocol: the twelve operations through
// which the transport turns a task into an MQTT packet, cuts packets off the
// receive stream and asks about heartbeats, pushes and the identify exchange.
// InstallLongLinkPacker puts them into the transport's packer hooks.
#ifndef CORE_PROTO_SRC_MQTT_MQTT_LONGLINK_PACKER_H_
#define CORE_PROTO_SRC_MQTT_MQTT_LONGLINK_PACKER_H_

#include <cstddef>
#include <cstdint>

#include "core/comm/autobuffer.h"
#include "core/stn/src/longlink_packer.h"

namespace core::proto {

using core::stn::longlink_tracker;

longlink_tracker* longlink_tracker_new();
// One packet for the task's command id into |packed|, cursor at the start;
// nothing for an unknown command id or a PUBLISH too large to be written.
void longlink_pack(uint32_t cmdid, uint32_t seq, const AutoBuffer& body,
                   const AutoBuffer& extension, AutoBuffer& packed, longlink_tracker* tracker);
// Cuts the first packet off |received|: 0 with its fields, -2 while it is
// incomplete, -1 when the stream cannot hold a valid packet. A pushed QoS 1
// PUBLISH is acknowledged from here.
int longlink_unpack(const AutoBuffer& received, uint32_t& cmdid, uint32_t& seq, size_t& package_len,
                    AutoBuffer& body, AutoBuffer& extension, longlink_tracker* tracker);
uint32_t longlink_noop_cmdid();
bool longlink_noop_isresp(uint32_t taskid, uint32_t cmdid, uint32_t recv_seq,
                          const AutoBuffer& body, const AutoBuffer& extension);
uint32_t signal_keep_cmdid();
void longlink_noop_req_body(AutoBuffer& body, AutoBuffer& extension);
void longlink_noop_resp_body(const AutoBuffer& body, const AutoBuffer& extension);
uint32_t longlink_noop_interval();
bool longlink_complexconnect_need_verify();
bool longlink_ispush(uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
                     const AutoBuffer& extension);
bool longlink_identify_isresp(uint32_t sent_seq, uint32_t cmdid, uint32_t recv_seq,
                              const AutoBuffer& body, const AutoBuffer& extension);

// How a pushed QoS 1 PUBLISH is acknowledged. The default starts an
// MQTTPubAckTask through the transport; null puts it back.
using PushAckStarter = void (*)(uint16_t message_id);
void SetPushAckStarter(PushAckStarter starter);

void InstallLongLinkPacker();

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_MQTT_MQTT_LONGLINK_PACKER_H_
