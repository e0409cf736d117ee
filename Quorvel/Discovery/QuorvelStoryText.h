// The texts a story is shown with, the same in the list and in the text
// detail: its title and its time.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYTEXT_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYTEXT_H_

#include <cstdint>
#include <string>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"

// The nickname when present and not empty, else the user id.
std::string QuorvelStoryTitle(const QuorvelStory& story);
// |createdAt| (milliseconds) with the abbreviated date and the short time,
// in the app's locale and the device's time zone.
std::string QuorvelStoryTimeText(int64_t createdAt);
// The story's text, else what kind of story it is.
std::string QuorvelStoryBodyText(const QuorvelStory& story);

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYTEXT_H_
