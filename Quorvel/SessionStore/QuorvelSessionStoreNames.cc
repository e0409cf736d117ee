// The one rule for the name shown for a user id, and the own user's record.
#include <algorithm>
#include <vector>

#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::foundation::TrimmingWhitespaceAndNewlines;

// Shown when nothing is left of the user id after trimming, before any other rule is tried.
constexpr const char* kUnnamedContact = "未命名联系人";
// NameBesidesId takes this word as no name, so an own nickname of "你" gives way to the username.
constexpr const char* kOwnNameOfBridge = "你";
// A bare id this long shows as its head, an ellipsis and its tail.
constexpr size_t kShortenFromCharacters = 19;
// Head and tail together take 14 characters, fewer than the 19 that start the shortening, so the
// two cuts cannot overlap or run past the boundaries.
constexpr size_t kHeadCharacters = 8;
constexpr size_t kTailCharacters = 6;

// |candidate|, or |id| when it is empty; a bare long id is shortened.
std::string Shortened(const std::string& candidate, const std::string& id) {
  // The test below compares text, so a candidate that merely repeats the id is shortened like the
  // id itself, while any other name is returned whole, however long.
  const std::string& chosen = candidate.empty() ? id : candidate;
  if (chosen != id) return chosen;
  // Boundaries are byte offsets with one more entry than there are characters, so even empty text
  // yields one and the subtraction cannot wrap.
  const std::vector<size_t> boundaries = QuorvelGraphemeBoundaries(chosen);
  const size_t characters = boundaries.size() - 1;
  if (characters < kShortenFromCharacters) return chosen;
  // With 26 letters a to z this keeps bytes 0 to 8 and everything from boundary 20 on:
  // "abcdefgh…uvwxyz".
  return chosen.substr(0, boundaries[kHeadCharacters]) + "…" +
         chosen.substr(boundaries[characters - kTailCharacters]);
}

// The trimmed name when it says more than the id does.
std::optional<std::string> NameBesidesId(const std::optional<std::string>& name,
                                         const std::string& id) {
  if (!name) return std::nullopt;
  std::string trimmed = TrimmingWhitespaceAndNewlines(*name);
  if (trimmed.empty() || trimmed == id || trimmed == kOwnNameOfBridge) return std::nullopt;
  return trimmed;
}

}  // namespace

std::string QuorvelSessionStore::displayNameForUser(const std::string& userId) {
  const std::string id = TrimmingWhitespaceAndNewlines(userId);
  if (id.empty()) return kUnnamedContact;
  const std::vector<QuorvelContactItem>& friends = contacts.get();
  auto contact = std::find_if(friends.begin(), friends.end(),
                              [&id](const QuorvelContactItem& c) { return c.userId == id; });
  // The pointer refers into the contacts list, so it holds only while that list stays unchanged;
  // null means the id is no contact.
  return displayNameForTrimmedUser(id, contact == friends.end() ? nullptr : &*contact);
}

std::string QuorvelSessionStore::displayNameForTrimmedUser(const std::string& id,
                                                           const QuorvelContactItem* contact) {
  // The bridge is asked only when the store's own rules give no name.
  if (std::optional<std::string> name = storeNameForTrimmedUser(id, contact)) return *name;
  return shownBridgeName(nativeIM_->groupMemberDisplayName(id, std::nullopt), id);
}

// The rules run in a fixed order: alias, own account, cleared alias, contact. The first that
// applies decides, and nullopt leaves the name to the bridge. The id must already be trimmed,
// because it is compared exactly.
std::optional<std::string> QuorvelSessionStore::storeNameForTrimmedUser(
    const std::string& id, const QuorvelContactItem* contact) {
  const std::map<std::string, std::string>& aliases = friendAliasOverrides.get();
  // An alias entry decides even when its text is empty; the id then stands in for it.
  if (auto alias = aliases.find(id); alias != aliases.end()) return Shortened(alias->second, id);

  const std::optional<QuorvelLoginSession>& session = loginSession.get();
  if (session && session->userId == id) {
    // The own id is shown whole: the user knows it.
    if (std::shared_ptr<QuorvelUserInfo> own = currentUserInfo(false)) {
      if (std::optional<std::string> name = NameBesidesId(own->nickname, id)) return *name;
      if (std::optional<std::string> name = NameBesidesId(own->username, id)) return *name;
    }
    return id;
  }

  // A cleared alias skips the contact's displayName and takes the bridge's name, or the id if that
  // is blank.
  if (clearedFriendAliasUserIds.get().count(id) != 0) {
    return Shortened(TrimmingWhitespaceAndNewlines(nativeIM_->userDisplayName(id)), id);
  }

  if (contact != nullptr) {
    std::string name = TrimmingWhitespaceAndNewlines(contact->displayName);
    if (!name.empty() && name != id) return name;
  }
  return std::nullopt;
}

std::string QuorvelSessionStore::shownBridgeName(const std::string& bridgeName,
                                                 const std::string& id) {
  return Shortened(TrimmingWhitespaceAndNewlines(bridgeName), id);
}

void QuorvelSessionStore::refreshUserInfo(const std::string& userId) {
  const std::string id = TrimmingWhitespaceAndNewlines(userId);
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (id.empty() || im == nullptr) return;
  im->getUserInfo(id, true);
}

// Null when nobody is signed in at the bridge or it has no IM service, so callers must check the
// result.
std::shared_ptr<QuorvelUserInfo> QuorvelSessionStore::currentUserInfo(bool refresh) {
  const std::string userId = nativeIM_->currentUserId();
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (userId.empty() || im == nullptr) return nullptr;
  return im->getUserInfo(userId, refresh);
}
