/*
 * Uninstalls the handler first, then drops its pending messages; the destructor does not wait, so
 * a call already running may outlast it.
 */
#include "core/comm/messagequeue/handler_registrar.h"

namespace MessageQueue {

HandlerRegistrar::~HandlerRegistrar() { Cancel(); }

void HandlerRegistrar::Cancel() {
  UnInstallMessageHandler(handlerid_);
  CancelMessage(handlerid_);
}

void HandlerRegistrar::CancelAndWait() {
  Cancel();
  WaitForRunningEnd(handlerid_);
}

}  // namespace MessageQueue
