/*
 * Sets the service's flag sink first and then walks the model's class list, so that flags reach
 * the store as the classes come in.
 */
#include "LegacyIM/Service/QuorvelContentRegistration.h"

#include "Quorvel/Model/QuorvelContentClasses.h"

void QuorvelContentRegistration::registerContentClasses(QuorvelIMService& service,
                                                        core::stn::MessageDB& store) {
  core::stn::MessageDB* flags = &store;
  // The lambda keeps a plain pointer and does not own the store.
  service.setMessageFlagSink(
      [flags](int32_t type, int32_t value) { flags->RegisterMessageFlag(type, value); });
  for (const QuorvelMessageContentClass& c : QuorvelRegisteredContentClasses()) {
    service.registerMessageContent(c);
  }
}

void QuorvelContentRegistration::registerContentClasses() {
  registerContentClasses(QuorvelIMService::sharedQuorvelIMService(),
                         *core::stn::MessageDB::Instance());
}
