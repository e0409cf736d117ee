// Holds one installed handler for as long as a component needs it; uninstalls
// it and drops its pending messages when destroyed.
#ifndef CORE_COMM_MESSAGEQUEUE_HANDLER_REGISTRAR_H_
#define CORE_COMM_MESSAGEQUEUE_HANDLER_REGISTRAR_H_

#include "core/comm/messagequeue/message_queue.h"

namespace MessageQueue {

class HandlerRegistrar {
 public:
  explicit HandlerRegistrar(const MessageHandler_t& handlerid) : handlerid_(handlerid) {}
  ~HandlerRegistrar();

  HandlerRegistrar(const HandlerRegistrar&) = delete;
  HandlerRegistrar& operator=(const HandlerRegistrar&) = delete;

  const MessageHandler_t& Get() const { return handlerid_; }
  // Uninstalls and drops pending messages; the registrar keeps the id.
  void Cancel();
  // As Cancel, then waits for a call of the handler that runs right now.
  void CancelAndWait();

 private:
  MessageHandler_t handlerid_;
};

}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_HANDLER_REGISTRAR_H_
