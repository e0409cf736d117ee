// Every content class of the model, in the order the app layer registers
// them with the IM service.
#ifndef QUORVEL_MODEL_QUORVELCONTENTCLASSES_H_
#define QUORVEL_MODEL_QUORVELCONTENTCLASSES_H_

#include <vector>

#include "Quorvel/Model/QuorvelMessageContent.h"

const std::vector<QuorvelMessageContentClass>& QuorvelRegisteredContentClasses();

#endif  // QUORVEL_MODEL_QUORVELCONTENTCLASSES_H_
