/*
 * Formats a message with its source file's name and line and passes it on, or drops it when the
 * store has no network service.
 */
#include "Quorvel/Discovery/DiscoveryAppLog.h"

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/log/qlogger.h"

void WriteDiscoveryLog(QuorvelSessionStore& store, const std::string& message, const char* file,
                       int line) {
  QuorvelNetworkServiceInterface* network = store.nativeIM().networkService();
  if (network == nullptr) return;
  network->writeLogMessage(std::string("[Quorvel] ") + LogFileBaseName(file) + ":" +
                           std::to_string(line) + " " + message);
}
