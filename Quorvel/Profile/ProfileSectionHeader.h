// The section header of the profile tables: one small muted caption 16
// points in from both sides, 4 points above the header's bottom.
#ifndef QUORVEL_PROFILE_PROFILESECTIONHEADER_H_
#define QUORVEL_PROFILE_PROFILESECTIONHEADER_H_

#include <memory>
#include <string>

#include "platform/uikit/view.h"

std::shared_ptr<platform::uikit::UIView> ProfileSectionHeader(const std::string& text,
                                                              double height);

#endif  // QUORVEL_PROFILE_PROFILESECTIONHEADER_H_
