// The app log line of the discovery and stories screens: "[Quorvel] ", the
// source file and line, a blank and the message, through the store's
// network service.
#ifndef QUORVEL_DISCOVERY_DISCOVERYAPPLOG_H_
#define QUORVEL_DISCOVERY_DISCOVERYAPPLOG_H_

#include <string>

class QuorvelSessionStore;

void WriteDiscoveryLog(QuorvelSessionStore& store, const std::string& message,
                       const char* file = __builtin_FILE(), int line = __builtin_LINE());

#endif  // QUORVEL_DISCOVERY_DISCOVERYAPPLOG_H_
