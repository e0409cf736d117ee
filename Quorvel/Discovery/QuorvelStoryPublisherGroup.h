// The stories of one publisher as the tray shows them: who, with the name
// and picture of their newest story, and their stories newest first.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYPUBLISHERGROUP_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYPUBLISHERGROUP_H_

#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"

struct QuorvelStoryPublisherGroup {
  std::string userId;
  std::optional<std::string> nickname;
  std::optional<std::string> avatar;
  std::vector<QuorvelStory> stories;  // newest createdAt first, ties in list order

  bool hasUnseenStories() const;
  // The first unseen story in newest-first order, else the newest.
  const QuorvelStory& storyToOpen() const;
  // The nickname when not empty, else the user id.
  std::string title() const;
};

// One group per publisher other than |signedInUserId| (every publisher when
// none), ordered by their newest story, newest first.
std::vector<QuorvelStoryPublisherGroup> groupStoriesByPublisher(
    const std::vector<QuorvelStory>& stories, const std::optional<std::string>& signedInUserId);

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYPUBLISHERGROUP_H_
