/*
 * Holds the replaceable wire format of the long link as a set of function pointers. The link code
 * calls through them, so assigning other functions changes the protocol without touching the
 * callers. Each pointer starts at a do-nothing default, so a call made before a protocol is put in
 * place is still valid: it packs no bytes, unpacks nothing and matches no answer.
 */
#include "core/stn/src/longlink_packer.h"

namespace core::stn {
namespace {

// Returns a new heap object on each call, so the receiver has to delete it.
longlink_tracker* MakeTracker() { return new longlink_tracker(); }

void PackNothing(uint32_t, uint32_t, const AutoBuffer&, const AutoBuffer&, AutoBuffer& packed,
                 longlink_tracker*) {
  packed.Seek(0, AutoBuffer::ESeekStart);
}

// Leaves all output arguments untouched; only the return value tells the caller that there is no
// packet.
int UnpackNothing(const AutoBuffer&, uint32_t&, uint32_t&, size_t&, AutoBuffer&, AutoBuffer&,
                  longlink_tracker*) {
  return LONGLINK_UNPACK_FALSE;
}

uint32_t NoCmd() { return 0; }
bool NoMatch(uint32_t, uint32_t, uint32_t, const AutoBuffer&, const AutoBuffer&) { return false; }
void FillNothing(AutoBuffer&, AutoBuffer&) {}
void ReadNothing(const AutoBuffer&, const AutoBuffer&) {}
// Zero means no fixed interval, which lets LongLink choose the heartbeat pace itself.
uint32_t NoFixedInterval() { return 0; }
bool NoVerify() { return false; }
bool NoPush(uint32_t, uint32_t, const AutoBuffer&, const AutoBuffer&) { return false; }

}  // namespace

// Function addresses are constants, so these pointers are set before any dynamic initialiser runs.
longlink_tracker* (*longlink_make_tracker)() = &MakeTracker;
void (*longlink_pack)(uint32_t, uint32_t, const AutoBuffer&, const AutoBuffer&, AutoBuffer&,
                      longlink_tracker*) = &PackNothing;
int (*longlink_unpack)(const AutoBuffer&, uint32_t&, uint32_t&, size_t&, AutoBuffer&, AutoBuffer&,
                       longlink_tracker*) = &UnpackNothing;
uint32_t (*longlink_noop_cmd)() = &NoCmd;
bool (*longlink_is_noop_resp)(uint32_t, uint32_t, uint32_t, const AutoBuffer&,
                              const AutoBuffer&) = &NoMatch;
uint32_t (*longlink_signal_cmd)() = &NoCmd;
void (*longlink_noop_req_fill)(AutoBuffer&, AutoBuffer&) = &FillNothing;
void (*longlink_noop_resp_read)(const AutoBuffer&, const AutoBuffer&) = &ReadNothing;
uint32_t (*longlink_fixed_noop_interval)() = &NoFixedInterval;
bool (*longlink_connect_needs_verify)() = &NoVerify;
bool (*longlink_is_push)(uint32_t, uint32_t, const AutoBuffer&, const AutoBuffer&) = &NoPush;
bool (*longlink_is_identify_resp)(uint32_t, uint32_t, uint32_t, const AutoBuffer&,
                                  const AutoBuffer&) = &NoMatch;

}  // namespace core::stn
