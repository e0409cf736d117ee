// The name rules every screen shares, and the group-name and avatar caches
// that spare the conversation list a look-up per row.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "Quorvel/Model/QuorvelText.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"

namespace {

// Stands for the signed-in user. firstMeaningfulName refuses it as a candidate, so a stored name
// cannot make somebody else appear as that user.
constexpr char kNamesSelfName[] = "你";

// Canonical equivalence: the same text after NFC. Bytes that are no UTF-8
// compare as bytes, so that two different broken texts never meet in the
// replacement character.
bool isASCII(const std::string& text) {
  // The bytes are read as unsigned because plain char may be signed; a byte such as 0xC3 would
  // then be negative and pass for ASCII.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Goes from cheap to costly: equal bytes, then ASCII, then validity, and only then ICU. The letter
// é as one code point (C3 A9) and as e with a combining accent (65 CC 81) differ in bytes but are
// the same text here.
bool sameText(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Plain ASCII is its own normal form: most ids and names never reach ICU.
  if (isASCII(a) && isASCII(b)) return false;
  if (!QuorvelText::isValidUTF8(a) || !QuorvelText::isValidUTF8(b)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  const icu::UnicodeString ua = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
  const icu::UnicodeString ub = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
  // ICU calls do nothing once status holds a failure, so one check covers both normalisations. A
  // failure counts as "different".
  return U_SUCCESS(status) && ua == ub;
}

// The user and group reads come to the IM service on their own schedule;
// until the service offers one, that read finds nothing.
template <typename Service>
std::shared_ptr<QuorvelUserInfo> serviceUserInfo(Service& im, const std::string& userId,
                                                 bool refresh) {
  // This has to be a template: only for a dependent type does a missing member make the
  // requires-expression false, where ordinary code would fail to compile. The branch not taken is
  // never instantiated.
  if constexpr (requires { im.getUserInfo(userId, refresh); }) {
    return im.getUserInfo(userId, refresh);
  } else {
    (void)userId, (void)refresh;
    return nullptr;
  }
}

// A service without this question hides no names.
template <typename Service>
bool serviceHidesMemberNames(Service& im, const std::string& groupId) {
  if constexpr (requires { im.isHiddenGroupMemberName(groupId); }) {
    return im.isHiddenGroupMemberName(groupId);
  } else {
    (void)groupId;
    return false;
  }
}

template <typename Service>
std::shared_ptr<QuorvelGroupInfo> serviceGroupInfo(Service& im, const std::string& groupId,
                                                   bool refresh) {
  if constexpr (requires { im.getGroupInfo(groupId, refresh); }) {
    return im.getGroupInfo(groupId, refresh);
  } else {
    (void)groupId, (void)refresh;
    return nullptr;
  }
}

}  // namespace

// Without a service the directory comes back with none of its functions set, which is why the
// methods below test a function before they call it. The lambdas hold the bare pointer, so the
// service must outlive the directory and its copies.
QuorvelNativeIMBridge::Directory QuorvelNativeIMBridge::Directory::of(QuorvelIMService* im) {
  Directory d;
  if (im == nullptr) return d;
  d.getUserInfo = [im](const std::string& userId, bool refresh) {
    return serviceUserInfo(*im, userId, refresh);
  };
  d.cachedDisplayName = [im](const std::string& userId, const std::optional<std::string>& groupId) {
    return im->cachedDisplayName(userId, groupId);
  };
  d.isHiddenGroupMemberName = [im](const std::string& groupId) {
    return serviceHidesMemberNames(*im, groupId);
  };
  d.getGroupInfo = [im](const std::string& groupId, bool refresh) {
    return serviceGroupInfo(*im, groupId, refresh);
  };
  // The list may contain null entries, as a single read can find nobody, and it is empty when the
  // store yields no list. Callers should not take a position in it for the position of an id.
  d.getUserInfos = [im](const std::vector<std::string>& userIds) {
    std::vector<std::shared_ptr<QuorvelUserInfo>> profiles;
    // Another source of profiles answers one by one, as getUserInfo does.
    if (im->userSource()) {
      for (const std::string& id : userIds) profiles.push_back(serviceUserInfo(*im, id, false));
    } else if (auto stored = im->getUserInfos(userIds, std::nullopt)) {
      profiles = std::move(*stored);
    }
    return profiles;
  };
  d.getGroupInfos = [im](const std::vector<std::string>& groupIds) {
    return im->getGroupInfos(groupIds);
  };
  return d;
}

// Returns the trimmed name, or nothing if it is missing, blank or just the id again. For the id
// "u1", " Bob " gives "Bob" and " u1 " gives nothing. The id is compared as given, untrimmed.
std::optional<std::string> QuorvelNativeIMBridge::meaningfulName(
    const std::optional<std::string>& name, const std::string& id) {
  if (!name) return std::nullopt;
  std::string trimmed = QuorvelText::trimWhitespace(*name);
  if (trimmed.empty() || sameText(trimmed, id)) return std::nullopt;
  return trimmed;
}

// The order of the candidates is their precedence, and the id is the last resort, so the result is
// empty only for an empty id.
std::string QuorvelNativeIMBridge::firstMeaningfulName(
    const std::string& id, const std::vector<std::optional<std::string>>& candidates) {
  for (const auto& candidate : candidates) {
    std::optional<std::string> name = meaningfulName(candidate, id);
    if (name && !sameText(*name, kNamesSelfName)) return *name;
  }
  return id;
}

// Precedence is nickname, username, then the cached name. The profile comes through userInfo,
// which asks the directory and passes by the profiles held for a list. The cached name is read
// even when the nickname is going to win, since the candidates are built first.
std::string QuorvelNativeIMBridge::userDisplayName(const std::string& userId) const {
  const std::string id = QuorvelText::trimWhitespace(userId);
  if (id.empty()) return "";
  if (sameText(id, currentUserId_)) return kNamesSelfName;
  const auto profile = userInfo(id, false);
  return firstMeaningfulName(
      id, {profile ? profile->nickname : std::nullopt, profile ? profile->username : std::nullopt,
           directory_.cachedDisplayName ? directory_.cachedDisplayName(id, std::nullopt)
                                        : std::nullopt});
}

std::string QuorvelNativeIMBridge::groupMemberDisplayName(
    const std::string& userId, const std::optional<std::string>& groupId) const {
  if (userId.empty()) return "";
  if (sameText(userId, currentUserId_)) return kNamesSelfName;
  // This comes after the check for the current user, who therefore still appears under the self
  // name in a group that hides its members' names.
  if (groupId && directory_.isHiddenGroupMemberName &&
      directory_.isHiddenGroupMemberName(*groupId)) {
    return userId;
  }
  const auto profile = storedProfile(userId);
  std::vector<std::optional<std::string>> candidates;
  // The name cached for this group goes ahead of the profile, so it wins over the alias, the
  // nickname and the username.
  if (groupId && directory_.cachedDisplayName) {
    candidates.push_back(directory_.cachedDisplayName(userId, groupId));
  }
  if (profile) {
    candidates.push_back(profile->friendAlias);
    candidates.push_back(profile->nickname);
    candidates.push_back(profile->username);
  }
  // The last candidate costs a read of its own: it is read only when none
  // before it names the user (a meaningful name never reads as the id).
  std::string name = firstMeaningfulName(userId, candidates);
  if (name != userId || !directory_.cachedDisplayName) return name;
  return firstMeaningfulName(userId, {directory_.cachedDisplayName(userId, std::nullopt)});
}

// An empty cache entry counts as none and leads to a new look-up. A group without a meaningful
// name is shown by its id, and that id is not cached, so a name set later is picked up.
std::string QuorvelNativeIMBridge::groupDisplayName(const std::string& groupId) {
  auto cached = groupNamesById_.find(groupId);
  if (cached != groupNamesById_.end() && !cached->second.empty()) return cached->second;

  const auto info = storedGroupInfo(groupId);
  if (info == nullptr) return groupId;
  // The entry is filed under the id the record itself carries, not the one asked for; a record
  // without an id still gives a name but leaves the cache alone.
  if (info->groupId) {
    if (auto name = meaningfulName(info->name, *info->groupId)) {
      groupNamesById_[*info->groupId] = *name;
    }
  }
  return meaningfulName(info->name, groupId).value_or(groupId);
}

// A cached entry is final here, with no check for an empty value as group names have. A changed
// avatar therefore shows only after its entry is removed or replaced.
std::optional<std::string> QuorvelNativeIMBridge::userAvatarURL(const std::string& userId) {
  if (userId.empty()) return std::nullopt;
  auto cached = userAvatarsById_.find(userId);
  if (cached != userAvatarsById_.end()) return cached->second;

  const auto profile = storedProfile(userId);
  if (profile == nullptr || !profile->avatar) return std::nullopt;
  std::string avatar = QuorvelText::trimWhitespace(*profile->avatar);
  // Nothing is stored for a user without avatar: one set later shows at once.
  if (avatar.empty()) return std::nullopt;
  userAvatarsById_[userId] = avatar;
  return avatar;
}

// While a list's profiles are set, they answer first. An entry found there is the answer even if
// it is null, which spares a second read for a user already known to be missing; only an id absent
// from the map goes on to the directory.
std::shared_ptr<QuorvelUserInfo> QuorvelNativeIMBridge::storedProfile(
    const std::string& userId) const {
  if (listProfiles_ != nullptr) {
    auto found = listProfiles_->find(userId);
    if (found != listProfiles_->end()) return found->second;
  }
  return directory_.getUserInfo ? directory_.getUserInfo(userId, false) : nullptr;
}

// Follows the same rule as storedProfile: a null entry in the list's groups ends the look-up.
std::shared_ptr<QuorvelGroupInfo> QuorvelNativeIMBridge::storedGroupInfo(
    const std::string& groupId) const {
  if (listGroups_ != nullptr) {
    auto found = listGroups_->find(groupId);
    if (found != listGroups_->end()) return found->second;
  }
  return directory_.getGroupInfo ? directory_.getGroupInfo(groupId, false) : nullptr;
}

// Always asks the directory, never the profiles held for a list, so that refresh has its effect. A
// blank id gives null without a read.
std::shared_ptr<QuorvelUserInfo> QuorvelNativeIMBridge::userInfo(const std::string& userId,
                                                                 bool refresh) const {
  const std::string id = QuorvelText::trimWhitespace(userId);
  if (id.empty() || !directory_.getUserInfo) return nullptr;
  return directory_.getUserInfo(id, refresh);
}

// The record is dropped; the call is made only for the refresh it asks of the directory.
void QuorvelNativeIMBridge::refreshUserInfo(const std::string& userId) const {
  userInfo(userId, true);
}
