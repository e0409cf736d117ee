// Puts the IM protocol's packet formats into the transport: the long-link and
// short-link packers and the decryption of short-link answers. Called once at
// start-up, after the built-in payload key has been set from the configuration.
#ifndef CORE_PROTO_SRC_TRANSPORT_HOOKS_H_
#define CORE_PROTO_SRC_TRANSPORT_HOOKS_H_

namespace core::proto {

void InstallTransportHooks();

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_TRANSPORT_HOOKS_H_
