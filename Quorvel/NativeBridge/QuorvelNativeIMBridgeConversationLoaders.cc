// The rows of the conversation list and of the contacts tab: conversations
// with their titles and avatars, friends with their index letters, friend
// requests, the black list, a friend's alias and the search privacy policy.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Quorvel/Model/QuorvelText.h"
#include "Quorvel/NativeBridge/QuorvelMessageContentTexts.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "platform/foundation/localized_text.h"

namespace {

namespace foundation = platform::foundation;

// Type 2 has no constant here. It is loaded with the other types in loadConversations and takes
// the default branches, which give the target id as title and no avatar.
constexpr int64_t kPrivate = 0;
constexpr int64_t kGroup = 1;
constexpr int64_t kChannel = 3;
constexpr int64_t kRobotUserType = 1;
constexpr char kConversationSelfName[] = "你";
// Section for names whose Latin form does not begin with a letter from A to Z.
constexpr char kNoSection[] = "#";

// Turns absent text into an empty string, so callers have one test for absent, empty and blank.
std::string trimmedConversationText(const std::optional<std::string>& text) {
  return text ? QuorvelText::trimWhitespace(*text) : std::string();
}

// The way back: empty text becomes no value. Given trimmed text, an avatar of "  " ends up as none
// and not as a blank address.
std::optional<std::string> nonEmptyConversationText(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Joins type and id, as in "1:g1", so equal ids of different types stay apart. Composing the text
// makes two spellings of the same accented character compare as equal.
std::string conversationKey(const QuorvelConversationItem& item) {
  return foundation::CanonicalComposition(std::to_string(item.conversationType) + ":" +
                                          item.targetId);
}

}  // namespace

// Pinned rows come first, then newer ones, then the key decides. A pinned row with time 5 stands
// before an unpinned one with time 9. The key gives rows with the same time a fixed order, so they
// do not swap places from one load to the next, and it is built only for such ties.
bool QuorvelNativeIMBridge::conversationSortOrder(const QuorvelConversationItem& a,
                                                  const QuorvelConversationItem& b) {
  if (a.isTop != b.isTop) return a.isTop;
  if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
  // UTF-8 bytes sort as their scalar values do.
  return conversationKey(a) < conversationKey(b);
}

// The fallback in the channel and default branches is the target id, so a row has a title even
// when nothing is known of its target. Channel info is read without a refresh, which keeps
// building a list from asking for fresh data on each row.
std::string QuorvelNativeIMBridge::conversationTitle(int64_t conversationType,
                                                     const std::string& targetId) {
  switch (conversationType) {
    case kChannel: {
      if (!catalog_.getChannelInfo) return targetId;
      const auto info = catalog_.getChannelInfo(targetId, false);
      if (info && info->name && !info->name->empty()) return *info->name;
      return targetId;
    }
    case kGroup:
      return groupDisplayName(targetId);
    case kPrivate:
      return groupMemberDisplayName(targetId, std::nullopt);
    default:
      return targetId;
  }
}

// Not a pure read: for a group it also stores the name found on the way in groupNamesById_, which
// is why the method cannot be const.
std::optional<std::string> QuorvelNativeIMBridge::conversationAvatarURL(
    int64_t conversationType, const std::string& targetId) {
  switch (conversationType) {
    case kChannel: {
      if (!catalog_.getChannelInfo) return std::nullopt;
      const auto info = catalog_.getChannelInfo(targetId, false);
      return info ? nonEmptyConversationText(trimmedConversationText(info->avatar)) : std::nullopt;
    }
    case kGroup: {
      const auto info = storedGroupInfo(targetId);
      if (info == nullptr) return std::nullopt;
      // The entry is filed under the id in the info, not under the target id asked for, and an
      // info without an id leaves the stored names alone. A name that meaningfulName turns down
      // does not overwrite an earlier one.
      if (info->groupId) {
        if (auto name = meaningfulName(info->name, *info->groupId)) {
          groupNamesById_[*info->groupId] = std::move(*name);
        }
      }
      return nonEmptyConversationText(trimmedConversationText(info->avatar));
    }
    case kPrivate:
      return userAvatarURL(targetId);
    default:
      return std::nullopt;
  }
}

// Gives no row when there is no conversation or its target id is absent or empty;
// loadConversationsOf leaves such entries out. The order matters for the preview: a draft is
// looked at first, and the last message only if the trimmed draft is empty.
std::optional<QuorvelConversationItem> QuorvelNativeIMBridge::makeConversationItem(
    const QuorvelConversationInfo& info) {
  const auto& conversation = info.conversation;
  if (conversation == nullptr || !conversation->targetId || conversation->targetId->empty()) {
    return std::nullopt;
  }
  QuorvelConversationItem item;
  item.conversationType = conversation->conversationType;
  item.targetId = *conversation->targetId;
  item.title = conversationTitle(item.conversationType, item.targetId);
  item.avatarURL = conversationAvatarURL(item.conversationType, item.targetId);
  item.draft = trimmedConversationText(info.draft);
  if (!item.draft.empty()) {
    item.preview = item.draft;
  } else if (info.lastMessage && info.lastMessage->content) {
    // Read as its row is: a hollow notice is no more told of here.
    QuorvelMessage last = *info.lastMessage;
    // Filled in on the copy, because the message itself is shared with the info and must stay as
    // it was delivered.
    if (last.conversation == nullptr) last.conversation = conversation;
    item.preview = QuorvelMessageContentTexts::shownDigest(last, contentKind(last));
  }
  item.timestamp = info.timestamp;
  // The list counts plain unread messages apart from the two kinds of
  // mention; the badge shows them all.
  if (const auto& unread = info.unreadCount) {
    // With 3 plain messages, 1 mention and 1 mention of everyone, the badge shows 5. Without
    // counts the item keeps its default.
    item.unreadCount = unread->unread + unread->unreadMention + unread->unreadMentionAll;
  }
  item.isTop = info.isTop;
  item.isSilent = info.isSilent;
  return item;
}

// Works in two passes: the first collects the ids of peers and groups, the second makes the rows
// while listProfiles_ and listGroups_ point at what was read for them. Without the service the
// list is empty.
std::vector<QuorvelConversationItem> QuorvelNativeIMBridge::loadConversationsOf(
    const std::vector<int64_t>& types,
    const std::optional<std::vector<std::shared_ptr<QuorvelConversation>>>& only) {
  std::vector<QuorvelConversationItem> rows;
  if (imService_ == nullptr) return rows;
  const QuorvelIMService::ConversationInfos infos =
      only ? imService_->getConversationInfos(types, {0}, *only)
           : imService_->getConversationInfos(types, {0});
  // Each private row's title and avatar come from its peer's profile: one
  // read of them all rather than a read per row and per use.
  // And each group row's from its group's info, likewise read at once.
  std::vector<std::string> peers;
  std::vector<std::string> groupIds;
  std::unordered_set<std::string> seenGroups;
  for (const auto& info : infos) {
    // The conditional yields a temporary shared pointer, whose life the reference extends to the
    // end of the loop body, so the id taken from it below stays valid.
    const auto& conversation = info ? info->conversation : nullptr;
    if (conversation == nullptr || !conversation->targetId || conversation->targetId->empty()) {
      continue;
    }
    const std::string& id = *conversation->targetId;
    if (conversation->conversationType == kPrivate) peers.push_back(id);
    // Group ids are made unique here, whereas peers may repeat, since readProfiles drops repeats
    // itself.
    if (conversation->conversationType == kGroup && seenGroups.insert(id).second) {
      groupIds.push_back(id);
    }
  }
  const ProfilesById profiles = readProfiles(peers);
  std::unordered_map<std::string, std::shared_ptr<QuorvelGroupInfo>> groups;
  const bool groupsRead = directory_.getGroupInfos && !groupIds.empty();
  if (groupsRead) {
    std::vector<std::shared_ptr<QuorvelGroupInfo>> read = directory_.getGroupInfos(groupIds);
    for (size_t i = 0; i < groupIds.size(); ++i) {
      // The answer is matched to the ids by position. If 3 ids were asked and 2 infos came back,
      // the third gets a null entry, so a group that was asked for without result differs from one
      // that was not asked for.
      groups.emplace(groupIds[i], i < read.size() ? std::move(read[i]) : nullptr);
    }
  }
  // Both point at locals of this call and must be cleared before it returns, or later lookups
  // would follow dangling pointers. listGroups_ stays null when no group read took place, which is
  // different from an empty map.
  listProfiles_ = &profiles;
  listGroups_ = groupsRead ? &groups : nullptr;
  for (const auto& info : infos) {
    if (info == nullptr) continue;
    if (auto row = makeConversationItem(*info)) rows.push_back(std::move(*row));
  }
  listProfiles_ = nullptr;
  listGroups_ = nullptr;
  std::stable_sort(rows.begin(), rows.end(), &QuorvelNativeIMBridge::conversationSortOrder);
  return rows;
}

// Leaves out empty ids, the current user and repeats before it asks, and makes no call if nothing
// is left. An id without an entry in the result was either left out here or not found, so callers
// need another way to name it.
QuorvelNativeIMBridge::ProfilesById QuorvelNativeIMBridge::readProfiles(
    const std::vector<std::string>& userIds) const {
  ProfilesById profiles;
  if (!directory_.getUserInfos) return profiles;
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const std::string& id : userIds) {
    if (!id.empty() && id != currentUserId_ && seen.insert(id).second) ids.push_back(id);
  }
  if (ids.empty()) return profiles;
  for (auto& profile : directory_.getUserInfos(ids)) {
    // Keyed by the profile's own id, so the order of the answer and nulls in it do not matter.
    // Moving the pointer in the same call is fine: the id string lives in the profile, which the
    // map entry goes on owning.
    if (profile && profile->userId) profiles.emplace(*profile->userId, std::move(profile));
  }
  return profiles;
}

// The names match userIds by position, repeats included, though a repeated id is read once. The
// profiles are lent through listProfiles_ for the loop alone and withdrawn before the map goes
// away.
std::vector<std::string> QuorvelNativeIMBridge::groupMemberDisplayNames(
    const std::vector<std::string>& userIds) {
  const ProfilesById profiles = readProfiles(userIds);
  listProfiles_ = &profiles;
  std::vector<std::string> names;
  names.reserve(userIds.size());
  for (const std::string& id : userIds) names.push_back(groupMemberDisplayName(id, std::nullopt));
  listProfiles_ = nullptr;
  return names;
}

std::vector<QuorvelConversationItem> QuorvelNativeIMBridge::loadConversations() {
  return loadConversationsOf({kPrivate, kGroup, 2, kChannel}, std::nullopt);
}

// The store asks for the group list right after the whole list: reading
// the groups alone keeps it from reading and converting every row twice.
std::vector<QuorvelConversationItem> QuorvelNativeIMBridge::loadGroupConversations() {
  return loadConversationsOf({kGroup}, std::nullopt);
}

// An empty list given here still counts as a list and is passed to the service; it does not mean
// the same as std::nullopt, which asks without one.
std::vector<QuorvelConversationItem> QuorvelNativeIMBridge::loadConversations(
    const std::vector<std::shared_ptr<QuorvelConversation>>& only) {
  return loadConversationsOf({kPrivate, kGroup, 2, kChannel}, only);
}

std::vector<QuorvelConversationItem> QuorvelNativeIMBridge::loadGroupConversations(
    const std::vector<std::shared_ptr<QuorvelConversation>>& only) {
  return loadConversationsOf({kGroup}, only);
}

// A Latin form of "BOB" gives "B", one of "42" gives "#".
std::string QuorvelNativeIMBridge::sectionKey(const std::string& displayName) {
  const std::string name = QuorvelText::trimWhitespace(displayName);
  if (name.empty()) return kNoSection;
  const std::string latin = QuorvelText::trimWhitespace(foundation::LatinCapitals(name));
  const std::string first = foundation::FirstGrapheme(latin);
  // The size counts bytes, so an empty result or a character of several bytes is ruled out before
  // first[0] is compared.
  if (first.size() == 1 && first[0] >= 'A' && first[0] <= 'Z') return first;
  return kNoSection;
}

// Names are offered in order of preference: the friend's alias, nickname and user name from the
// profile, then the cached display name. Without a profile the cached name is the one candidate,
// and avatar and robot flag keep their defaults.
QuorvelContactItem QuorvelNativeIMBridge::makeContactItem(const std::string& friendId,
                                                          bool refresh) const {
  const auto user = directory_.getUserInfo ? directory_.getUserInfo(friendId, refresh) : nullptr;
  std::optional<std::string> alias;
  if (directory_.cachedDisplayName) alias = directory_.cachedDisplayName(friendId, std::nullopt);
  QuorvelContactItem item;
  item.userId = friendId;
  if (user) {
    item.displayName = firstMeaningfulName(
        friendId, {user->friendAlias, user->nickname, user->username, std::move(alias)});
    item.avatarURL = nonEmptyConversationText(trimmedConversationText(user->avatar));
    item.isRobot = user->userType == kRobotUserType;
  } else {
    item.displayName = firstMeaningfulName(friendId, {std::move(alias)});
  }
  // Has to come after the display name is settled, since the letter is taken from it.
  item.sectionKey = sectionKey(item.displayName);
  return item;
}

// The refresh flag goes to the friend list and to each friend's profile, which is read one by one
// here and not in a batch as for conversations.
std::vector<QuorvelContactItem> QuorvelNativeIMBridge::loadContacts(bool refresh) {
  std::vector<QuorvelContactItem> rows;
  if (!catalog_.getMyFriendList) return rows;
  // Read before the list, so that a pull answered in between still counts
  // as news.
  if (catalog_.getFriendListHead) loadedFriendHead_ = catalog_.getFriendListHead();
  for (const std::string& id : catalog_.getMyFriendList(refresh)) {
    rows.push_back(makeContactItem(id, refresh));
  }
  // Friends whose names compare as equal stay in the order of the friend list.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const QuorvelContactItem& a, const QuorvelContactItem& b) {
                     return foundation::LocalizedStandardCompare(a.displayName, b.displayName) < 0;
                   });
  return rows;
}

std::string QuorvelNativeIMBridge::friendRequestName(const std::string& targetUserId,
                                                     bool refresh) const {
  // Without the IM service's reads, the id.
  if (!directory_.getUserInfo && !directory_.cachedDisplayName) return targetUserId;
  // The test for an empty id keeps a request without a target from being named "你" when the
  // current user id is empty too.
  if (!targetUserId.empty() && targetUserId == currentUserId_) return kConversationSelfName;
  const auto user =
      directory_.getUserInfo ? directory_.getUserInfo(targetUserId, refresh) : nullptr;
  std::vector<std::optional<std::string>> candidates;
  if (user) candidates = {user->friendAlias, user->nickname, user->username};
  if (directory_.cachedDisplayName) {
    candidates.push_back(directory_.cachedDisplayName(targetUserId, std::nullopt));
  }
  return firstMeaningfulName(targetUserId, candidates);
}

// The direction comes from the caller, who knows which list the request was read from. An absent
// target or reason becomes an empty string, and that empty id is also what the name lookup
// receives.
QuorvelFriendRequestItem QuorvelNativeIMBridge::makeFriendRequestItem(
    const QuorvelFriendRequest& request, int64_t direction, bool refresh) const {
  QuorvelFriendRequestItem item;
  item.direction = direction;
  item.targetUserId = request.targetUserId.value_or("");
  item.reason = request.reason.value_or("");
  item.status = request.status;
  item.readStatus = request.readStatus;
  item.timestamp = request.timestamp;
  item.displayName = friendRequestName(item.targetUserId, refresh);
  return item;
}

std::vector<QuorvelFriendRequestItem> QuorvelNativeIMBridge::loadFriendRequests(bool refresh) {
  std::vector<QuorvelFriendRequestItem> rows;
  // Comes before the two reads below. Nothing here waits for an outcome, so the rows show what the
  // catalog holds at that moment.
  if (refresh && catalog_.loadFriendRequestFromRemote) catalog_.loadFriendRequestFromRemote();
  auto add = [&](const std::function<std::vector<std::shared_ptr<QuorvelFriendRequest>>()>& read,
                 int64_t direction) {
    if (!read) return;
    for (const auto& request : read()) {
      if (request) rows.push_back(makeFriendRequestItem(*request, direction, refresh));
    }
  };
  // Incoming requests are marked 1 and outgoing ones 0. Adding the incoming first also matters for
  // the stable sort: of two requests with the same time, the incoming one stays in front.
  add(catalog_.getIncomingFriendRequest, 1);
  add(catalog_.getOutgoingFriendRequest, 0);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const QuorvelFriendRequestItem& a, const QuorvelFriendRequestItem& b) {
                     return a.timestamp > b.timestamp;
                   });
  return rows;
}

// Empty ids are taken out; the rest keep the service's order. Without a black list read the result
// is empty.
std::vector<std::string> QuorvelNativeIMBridge::loadBlockedUserIds(bool refresh) {
  std::vector<std::string> ids;
  if (catalog_.getBlackList) ids = catalog_.getBlackList(refresh);
  std::erase_if(ids, [](const std::string& id) { return id.empty(); });
  return ids;
}

// Reads the profile without a refresh. A blank id, a missing profile and a blank alias all give an
// empty string, so the caller cannot tell them apart.
std::string QuorvelNativeIMBridge::friendAlias(const std::string& userId) const {
  const std::string id = QuorvelText::trimWhitespace(userId);
  if (id.empty() || !directory_.getUserInfo) return std::string();
  const auto user = directory_.getUserInfo(id, false);
  return user ? trimmedConversationText(user->friendAlias) : std::string();
}

// Falls back to the strictest policy: without the service, or for a value other than 0 and 1, such
// as 2, the identifiers are reported as hidden.
QuorvelSearchPrivacyPolicy QuorvelNativeIMBridge::userSearchPrivacyPolicy() const {
  if (imService_ == nullptr) return QuorvelSearchPrivacyPolicy::hideAllIdentifiers;
  switch (imService_->userSearchPrivacyPolicy()) {
    case 0:
      return QuorvelSearchPrivacyPolicy::allowAllIdentifiers;
    case 1:
      return QuorvelSearchPrivacyPolicy::hideMobile;
    default:
      return QuorvelSearchPrivacyPolicy::hideAllIdentifiers;
  }
}
