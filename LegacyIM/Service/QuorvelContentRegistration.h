// Start-up of the IM front's content types: every content class of the model
// enters the IM service's registry, and each type's persistence flags reach
// the local store, which decides from them whether a message of the type is
// stored and with which persist policy it is sent.
#ifndef LEGACYIM_SERVICE_QUORVELCONTENTREGISTRATION_H_
#define LEGACYIM_SERVICE_QUORVELCONTENTREGISTRATION_H_

#include "LegacyIM/Service/QuorvelIMService.h"
#include "core/proto/src/db/message_db.h"

class QuorvelContentRegistration {
 public:
  // Points |service|'s flag sink at |store|'s flag registry, then registers
  // every content class in the app layer's order. |store| must outlive the
  // service's use of the sink (the store is a process-wide instance).
  static void registerContentClasses(QuorvelIMService& service, core::stn::MessageDB& store);
  // The same for the shared IM service and the shared store.
  static void registerContentClasses();
};

#endif  // LEGACYIM_SERVICE_QUORVELCONTENTREGISTRATION_H_
