// Puts the IM protocol in place at process start, before the transport is
// created and before the first login: the deployment's built-in payload key
// (a setting the caller reads from its configuration, never a value in the
// code), the packet formats in the transport, and the parts the callback hub
// and the application events hand work to (the identify exchange and the
// route request), and the store's read-time report.
#ifndef CORE_PROTO_SRC_PROTOCOL_STARTUP_H_
#define CORE_PROTO_SRC_PROTOCOL_STARTUP_H_

#include <string>

namespace core::proto {

// |builtinPayloadKey|: 16 bytes of key material, identical on the servers.
void StartProtocol(const std::string& builtinPayloadKey);

}  // namespace core::proto

#endif  // CORE_PROTO_SRC_PROTOCOL_STARTUP_H_
