/*
 * Installs both packers, then points the core::stn hook at the DecryptPayload that name lookup
 * finds from core::proto.
 */
#include "core/proto/src/transport_hooks.h"

#include "core/proto/src/im_shortlink_packer.h"
#include "core/proto/src/mqtt/mqtt_longlink_packer.h"
#include "core/proto/src/payload_cipher.h"
#include "core/stn/src/shortlink_packer.h"

namespace core::proto {

void InstallTransportHooks() {
  InstallLongLinkPacker();
  InstallShortLinkPacker();
  core::stn::DecryptPayload = &DecryptPayload;
}

}  // namespace core::proto
