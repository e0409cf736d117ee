/*
 * Turns a flat story list into per-publisher groups in one pass, then sorts inside the groups and
 * finally the groups themselves. Every group is created together with its first story, so front()
 * is valid throughout.
 */
#include "Quorvel/Discovery/QuorvelStoryPublisherGroup.h"

#include <algorithm>
#include <map>

bool QuorvelStoryPublisherGroup::hasUnseenStories() const {
  return std::any_of(stories.begin(), stories.end(),
                     [](const QuorvelStory& story) { return !story.viewed; });
}

const QuorvelStory& QuorvelStoryPublisherGroup::storyToOpen() const {
  for (const QuorvelStory& story : stories) {
    if (!story.viewed) return story;
  }
  // Needs at least one story; front() on an empty vector is undefined.
  return stories.front();
}

std::string QuorvelStoryPublisherGroup::title() const {
  return nickname && !nickname->empty() ? *nickname : userId;
}

std::vector<QuorvelStoryPublisherGroup> groupStoriesByPublisher(
    const std::vector<QuorvelStory>& stories, const std::optional<std::string>& signedInUserId) {
  std::vector<QuorvelStoryPublisherGroup> groups;
  std::map<std::string, size_t> index;
  for (const QuorvelStory& story : stories) {
    if (signedInUserId && story.userId == *signedInUserId) continue;
    // Maps a user to a position in groups. For publishers B, C, B the third story finds B's entry
    // at 0 and adds no group.
    auto [it, added] = index.try_emplace(story.userId, groups.size());
    if (added) groups.push_back({story.userId, std::nullopt, std::nullopt, {}});
    groups[it->second].stories.push_back(story);
  }
  for (QuorvelStoryPublisherGroup& group : groups) {
    std::stable_sort(
        group.stories.begin(), group.stories.end(),
        [](const QuorvelStory& a, const QuorvelStory& b) { return a.createdAt > b.createdAt; });
    // Must follow the sort, so that front() is the newest story.
    group.nickname = group.stories.front().nickname;
    group.avatar = group.stories.front().avatar;
  }
  // Relies on the inner sort too; equal times keep first-seen order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const QuorvelStoryPublisherGroup& a, const QuorvelStoryPublisherGroup& b) {
                     return a.stories.front().createdAt > b.stories.front().createdAt;
                   });
  return groups;
}
