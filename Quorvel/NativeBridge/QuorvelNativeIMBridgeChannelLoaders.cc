// The channel list, channel search and creation answers, the chatroom card,
// the local group search and the user search rows.
#include <algorithm>
#include <concepts>
#include <unordered_set>
#include <utility>

#include "Quorvel/Model/QuorvelText.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/localized_text.h"

namespace {

namespace dispatch = platform::dispatch;

// Turns what the IM service returns into row items for a list or card, and hands them to
// completions. A table of optional callables is bound once from the service, and the loaders test
// an entry before calling it, so an operation the service lacks yields an empty list or a local
// failure. The make and format functions turn one record into one row and return nullopt when it
// has no usable id; the list functions skip those. The deliver functions hold the bridge weakly
// and lock it on the main queue while building rows, so a pending answer doesn't keep it alive.
constexpr char kMemberMatchPrefix[] = "成员：";
constexpr char kGroupIdMatchPrefix[] = "群组 ID · ";
constexpr char kNameSeparator[] = "、";

// Maps a missing text and an empty one to the same empty string, so callers need a single empty()
// test.
std::string trimmedChannelText(const std::optional<std::string>& text) {
  return text ? QuorvelText::trimWhitespace(*text) : std::string();
}

// Turns an empty string back into nullopt, so an avatar that is blank after trimming counts as
// absent and a fallback can replace it.
std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Used when the answer is decided here, such as an unbound operation or a record without an id.
// Codes reported by the service are passed on unchanged instead.
constexpr int32_t kLocalFailure = QuorvelNativeIMError::kLocalRefusal;

// Runs |task| now when on the main queue, else posts it there.
void onMain(std::function<void()> task) {
  dispatch::Queue& main = dispatch::MainQueue();
  // On the main queue the task runs before onMain returns, so a completion may fire inside the
  // caller's own call.
  if (main.IsCurrent()) {
    task();
  } else {
    // The task is a std::function, so its closure must be copyable; a lambda with a move-only
    // capture won't compile here.
    main.Async(std::move(task));
  }
}

// The IM service gains its user, group and channel operations one by one;
// each read binds once the service offers it and finds nothing before.
template <typename Service>
QuorvelNativeIMBridge::Catalog bindCatalog(Service* im) {
  using Catalog = QuorvelNativeIMBridge::Catalog;
  using ChatroomSuccess = Catalog::ChatroomSuccess;
  using ErrorBlock = Catalog::ErrorBlock;
  // Entries not assigned below stay unset, which is why callers test each one before use. The
  // lambdas keep the raw service pointer, so the service must outlive this catalog and its copies.
  Catalog c;
  using Ids = std::vector<std::string>;
  using Requests = std::vector<std::shared_ptr<QuorvelFriendRequest>>;
  using GroupHits = std::vector<std::shared_ptr<QuorvelGroupSearchInfo>>;
  // Appears only inside requires expressions, which are never evaluated. This must stay a
  // template: the checks depend on Service, so a missing method makes the condition false instead
  // of failing to compile.
  [[maybe_unused]] Service& s = *im;
  [[maybe_unused]] const std::string id;
  // The return type is tested too, so a method with the right name but an unrelated result leaves
  // the entry unset.
  if constexpr (requires {
                  { s.getMyFriendList(true) } -> std::convertible_to<Ids>;
                }) {
    c.getMyFriendList = [im](bool refresh) -> Ids { return im->getMyFriendList(refresh); };
  }
  if constexpr (requires {
                  { s.getFriendListHead() } -> std::convertible_to<int64_t>;
                }) {
    c.getFriendListHead = [im]() -> int64_t { return im->getFriendListHead(); };
  }
  if constexpr (requires {
                  { s.isMyFriend(id) } -> std::convertible_to<bool>;
                }) {
    c.isMyFriend = [im](const std::string& userId) -> bool { return im->isMyFriend(userId); };
  }
  // Only the call itself has to be valid; a result, if there is one, is dropped by the wrapper.
  if constexpr (requires { s.loadFriendRequestFromRemote(); }) {
    c.loadFriendRequestFromRemote = [im] { im->loadFriendRequestFromRemote(); };
  }
  if constexpr (requires {
                  { s.getIncomingFriendRequest() } -> std::convertible_to<Requests>;
                }) {
    c.getIncomingFriendRequest = [im]() -> Requests { return im->getIncomingFriendRequest(); };
  }
  if constexpr (requires {
                  { s.getOutgoingFriendRequest() } -> std::convertible_to<Requests>;
                }) {
    c.getOutgoingFriendRequest = [im]() -> Requests { return im->getOutgoingFriendRequest(); };
  }
  if constexpr (requires {
                  { s.getBlackList(true) } -> std::convertible_to<Ids>;
                }) {
    c.getBlackList = [im](bool refresh) -> Ids { return im->getBlackList(refresh); };
  }
  if constexpr (requires {
                  { s.searchGroups(id) } -> std::convertible_to<GroupHits>;
                }) {
    c.searchGroups = [im](const std::string& keyword) -> GroupHits {
      return im->searchGroups(keyword);
    };
  }
  if constexpr (requires {
                  { s.getMyChannels() } -> std::convertible_to<Ids>;
                }) {
    c.getMyChannels = [im]() -> Ids { return im->getMyChannels(); };
  }
  if constexpr (requires {
                  { s.getListenedChannels() } -> std::convertible_to<Ids>;
                }) {
    c.getListenedChannels = [im]() -> Ids { return im->getListenedChannels(); };
  }
  // Both the id and the refresh flag must be accepted; a service with only a one-argument form
  // leaves the entry unset.
  if constexpr (requires {
                  {
                    s.getChannelInfo(id, true)
                    } -> std::convertible_to<std::shared_ptr<QuorvelChannelInfo>>;
                }) {
    c.getChannelInfo = [im](const std::string& channelId,
                            bool refresh) -> std::shared_ptr<QuorvelChannelInfo> {
      return im->getChannelInfo(channelId, refresh);
    };
  }
  if constexpr (requires {
                  { s.isListenedChannel(id) } -> std::convertible_to<bool>;
                }) {
    c.isListenedChannel = [im](const std::string& channelId) -> bool {
      return im->isListenedChannel(channelId);
    };
  }
  // Default-constructed callbacks stand in for real ones, which is enough to check that the
  // service takes these four arguments in this order.
  if constexpr (requires { s.getChatroomInfo(id, int64_t{0}, ChatroomSuccess(), ErrorBlock()); }) {
    c.getChatroomInfo = [im](const std::string& chatroomId, int64_t updatedAt,
                             ChatroomSuccess success, ErrorBlock error) {
      im->getChatroomInfo(chatroomId, updatedAt, std::move(success), std::move(error));
    };
  }
  if constexpr (requires { s.joinChatroom(id, std::function<void()>(), ErrorBlock()); }) {
    c.joinChatroom = [im](const std::string& chatroomId, std::function<void()> success,
                          ErrorBlock error) {
      im->joinChatroom(chatroomId, std::move(success), std::move(error));
    };
  }
  return c;
}

}  // namespace

QuorvelNativeIMBridge::Catalog QuorvelNativeIMBridge::Catalog::of(QuorvelIMService* im) {
  // bindCatalog dereferences the pointer, so null has to stop here. The empty catalog makes every
  // lookup behave as if the operation didn't exist.
  if (im == nullptr) return Catalog();
  return bindCatalog(im);
}

std::optional<QuorvelChannelItem> QuorvelNativeIMBridge::makeChannelItem(
    const QuorvelChannelInfo& info) const {
  QuorvelChannelItem item;
  item.channelId = trimmedChannelText(info.channelId);
  // A row can't be opened or looked up without an id, so such a record is dropped rather than
  // shown blank.
  if (item.channelId.empty()) return std::nullopt;
  item.name = trimmedChannelText(info.name);
  item.avatarURL = nonEmpty(trimmedChannelText(info.avatar));
  item.channelDescription = trimmedChannelText(info.channelDescription);
  item.ownerUserId = trimmedChannelText(info.ownerUserId);
  item.status = info.status;
  item.updatedAt = info.updatedAt;
  // Without the lookup the channel counts as not listened. The trimmed id is used, the same one
  // the row carries.
  item.isListened = catalog_.isListenedChannel && catalog_.isListenedChannel(item.channelId);
  // The empty check matters: with no current user, a record whose owner is an empty string would
  // otherwise compare equal and be marked as owned.
  item.isOwned = !currentUserId_.empty() && info.ownerUserId == currentUserId_;
  return item;
}

std::vector<QuorvelChannelItem> QuorvelNativeIMBridge::channelItems(
    const std::vector<std::shared_ptr<QuorvelChannelInfo>>& infos) const {
  std::vector<QuorvelChannelItem> rows;
  rows.reserve(infos.size());
  for (const auto& info : infos) {
    // Null entries and records without an id are skipped, so the result can be shorter than the
    // input; the order of the rest is kept.
    if (info == nullptr) continue;
    if (auto row = makeChannelItem(*info)) rows.push_back(std::move(*row));
  }
  return rows;
}

// Channels without a name sort by their id. Both sides apply the same fallback and the test is
// strictly less than, as the sort requires.
bool QuorvelNativeIMBridge::channelSortOrder(const QuorvelChannelItem& a,
                                             const QuorvelChannelItem& b) {
  const std::string& nameA = a.name.empty() ? a.channelId : a.name;
  const std::string& nameB = b.name.empty() ? b.channelId : b.name;
  return platform::foundation::LocalizedStandardCompare(nameA, nameB) < 0;
}

std::vector<QuorvelChannelItem> QuorvelNativeIMBridge::loadChannels(bool refresh) {
  std::vector<std::string> ids;
  // Own channels go in first and listened ones after, an order the stable sort below keeps between
  // equal names.
  if (catalog_.getMyChannels) ids = catalog_.getMyChannels();
  if (catalog_.getListenedChannels) {
    std::vector<std::string> listened = catalog_.getListenedChannels();
    ids.insert(ids.end(), std::make_move_iterator(listened.begin()),
               std::make_move_iterator(listened.end()));
  }
  std::vector<QuorvelChannelItem> rows;
  if (!catalog_.getChannelInfo) return rows;
  std::unordered_set<std::string> seen;
  for (const std::string& id : ids) {
    // A channel that is both owned and listened is fetched and shown once. With own ids a, b and
    // listened ids b, c, the lookups are a, b, c.
    if (!seen.insert(id).second) continue;
    const auto info = catalog_.getChannelInfo(id, refresh);
    if (info == nullptr) continue;
    if (auto row = makeChannelItem(*info)) rows.push_back(std::move(*row));
  }
  // Stable, so channels whose names compare equal don't swap places between loads that return the
  // same ids.
  std::stable_sort(rows.begin(), rows.end(), &QuorvelNativeIMBridge::channelSortOrder);
  return rows;
}

void QuorvelNativeIMBridge::deliverChannelSearchResults(
    const std::weak_ptr<QuorvelNativeIMBridge>& bridge,
    std::optional<std::vector<std::shared_ptr<QuorvelChannelInfo>>> infos,
    LoadCompletion<std::vector<QuorvelChannelItem>> completion) {
  onMain([bridge, infos = std::move(infos), completion = std::move(completion)] {
    std::vector<QuorvelChannelItem> rows;
    // The bridge is locked only once on the main queue. If it is gone, or no list came, the caller
    // gets a success with no rows, not a failure.
    if (auto self = bridge.lock(); self && infos) rows = self->channelItems(*infos);
    if (completion)
      completion(LoadResult<std::vector<QuorvelChannelItem>>::success(std::move(rows)));
  });
}

void QuorvelNativeIMBridge::deliverChannelItem(const std::weak_ptr<QuorvelNativeIMBridge>& bridge,
                                               std::shared_ptr<QuorvelChannelInfo> info,
                                               LoadCompletion<QuorvelChannelItem> completion) {
  onMain([bridge, info = std::move(info), completion = std::move(completion)] {
    std::optional<QuorvelChannelItem> row;
    // Unlike the list answer, a single channel has no empty form, so a dead bridge, a null record
    // or one without an id becomes a local failure.
    if (auto self = bridge.lock(); self && info) row = self->makeChannelItem(*info);
    if (!completion) return;
    completion(row ? LoadResult<QuorvelChannelItem>::success(std::move(*row))
                   : LoadResult<QuorvelChannelItem>::failure(kLocalFailure));
  });
}

std::optional<QuorvelChatroomItem> QuorvelNativeIMBridge::makeChatroomItem(
    const QuorvelChatroomInfo& info) {
  // The id is tested and copied as it is, without trimming, so it stays exactly what the service
  // sent.
  if (!info.chatroomId || info.chatroomId->empty()) return std::nullopt;
  QuorvelChatroomItem item;
  item.chatroomId = *info.chatroomId;
  item.title = info.title.value_or("");
  item.chatroomDescription = info.chatroomDescription.value_or("");
  item.status = info.status;
  item.memberCount = info.memberCount;
  item.updatedAt = info.updatedAt;
  return item;
}

void QuorvelNativeIMBridge::loadChatroom(const std::string& chatroomId, int64_t updatedAt,
                                         LoadCompletion<QuorvelChatroomItem> completion) {
  // One completion shared by the two blocks; only one of them is called.
  auto done = std::make_shared<LoadCompletion<QuorvelChatroomItem>>(std::move(completion));
  auto finish = [done](LoadResult<QuorvelChatroomItem> result) {
    if (*done) (*done)(std::move(result));
  };
  // The failure is delivered before this function returns, so callers must be ready for their
  // completion to run inside the call.
  if (!catalog_.getChatroomInfo) {
    finish(LoadResult<QuorvelChatroomItem>::failure(kLocalFailure));
    return;
  }
  catalog_.getChatroomInfo(
      chatroomId, updatedAt,
      [finish](std::shared_ptr<QuorvelChatroomInfo> info) {
        std::optional<QuorvelChatroomItem> row;
        // makeChatroomItem needs no bridge state, so this block captures no bridge and still
        // answers after the bridge is gone.
        if (info) row = makeChatroomItem(*info);
        finish(row ? LoadResult<QuorvelChatroomItem>::success(std::move(*row))
                   : LoadResult<QuorvelChatroomItem>::failure(kLocalFailure));
      },
      [finish](int code) { finish(LoadResult<QuorvelChatroomItem>::failure(code)); });
}

void QuorvelNativeIMBridge::joinChatroom(const std::string& chatroomId,
                                         LoadCompletion<QuorvelChatroomItem> completion) {
  // The trimmed id is used for both the join and the later reload, so the two can't address
  // different rooms.
  const std::string id = QuorvelText::trimWhitespace(chatroomId);
  auto done = std::make_shared<LoadCompletion<QuorvelChatroomItem>>(std::move(completion));
  if (id.empty() || !catalog_.joinChatroom) {
    // Posted rather than called directly, so this refusal arrives after joinChatroom has returned,
    // even when the caller is on the main queue.
    dispatch::MainQueue().Async([done] {
      if (*done) (*done)(LoadResult<QuorvelChatroomItem>::failure(kLocalFailure));
    });
    return;
  }
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  // A successful join reports nothing by itself: it starts a load of the card, and the completion
  // gets that load's result. Moving out of done empties the shared completion, which relies on the
  // service calling just one of the two blocks.
  catalog_.joinChatroom(
      id, [weak, id, done] { reloadChatroom(weak, id, std::move(*done)); },
      [done](int code) {
        if (*done) (*done)(LoadResult<QuorvelChatroomItem>::failure(code));
      });
}

void QuorvelNativeIMBridge::reloadChatroom(const std::weak_ptr<QuorvelNativeIMBridge>& bridge,
                                           const std::string& chatroomId,
                                           LoadCompletion<QuorvelChatroomItem> completion) {
  if (auto self = bridge.lock()) {
    self->loadChatroom(chatroomId, 0, std::move(completion));
  } else if (completion) {
    // The join went through, but with the bridge gone there is no card to
    // show; the caller still gets its one answer.
    completion(LoadResult<QuorvelChatroomItem>::failure(kLocalFailure));
  }
}

// Builds the line that tells why a group matched. Names " Ann ", "" and "Bo" with a nonzero
// matchType give "成员：Ann、Bo"; with matchType 0, or with no usable name, the result is the id form,
// such as "群组 ID · g1".
std::string QuorvelNativeIMBridge::groupSearchMatchText(const QuorvelGroupSearchInfo& hit,
                                                        const std::string& groupId) {
  std::string names;
  if (hit.matchedMemberNames) {
    for (const std::string& name : *hit.matchedMemberNames) {
      const std::string t = QuorvelText::trimWhitespace(name);
      if (t.empty()) continue;
      // The separator goes in front of each name except the first kept one, so skipped blanks
      // leave no doubled or trailing separators.
      if (!names.empty()) names += kNameSeparator;
      names += t;
    }
  }
  if (!names.empty() && hit.matchType != 0) return kMemberMatchPrefix + names;
  return kGroupIdMatchPrefix + groupId;
}

std::optional<QuorvelConversationItem> QuorvelNativeIMBridge::formatGroupSearchHit(
    const QuorvelGroupSearchInfo& hit) {
  const auto& group = hit.groupInfo;
  if (group == nullptr) return std::nullopt;
  QuorvelConversationItem item;
  item.conversationType = 1;
  item.targetId = trimmedChannelText(group->groupId);
  if (item.targetId.empty()) return std::nullopt;
  const std::string name = trimmedChannelText(group->name);
  // The title is never empty, since targetId was checked above.
  item.title = name.empty() ? item.targetId : name;
  item.avatarURL = nonEmpty(trimmedChannelText(group->avatar));
  item.preview = groupSearchMatchText(hit, item.targetId);
  return item;
}

std::vector<QuorvelConversationItem> QuorvelNativeIMBridge::searchGroups(
    const std::string& keyword) const {
  std::vector<QuorvelConversationItem> rows;
  const std::string k = QuorvelText::trimWhitespace(keyword);
  // A blank keyword returns no rows without asking the service.
  if (k.empty() || !catalog_.searchGroups) return rows;
  for (const auto& hit : catalog_.searchGroups(k)) {
    if (hit == nullptr) continue;
    if (auto row = formatGroupSearchHit(*hit)) rows.push_back(std::move(*row));
  }
  return rows;
}

std::optional<QuorvelUserSearchItem> QuorvelNativeIMBridge::makeUserSearchItem(
    const QuorvelUserInfo& found) const {
  QuorvelUserSearchItem item;
  item.userId = trimmedChannelText(found.userId);
  if (item.userId.empty()) return std::nullopt;
  // The search answer may be sparse; the stored record, when there is one, fills its gaps below.
  const auto stored = directory_.getUserInfo ? directory_.getUserInfo(item.userId, true) : nullptr;
  // A named local, because the references below may bind to it and need it to live until the end
  // of the function.
  const std::optional<std::string> none;
  const auto& storedNickname = stored ? stored->nickname : none;
  const auto& storedUsername = stored ? stored->username : none;
  std::optional<std::string> alias;
  if (directory_.cachedDisplayName) alias = directory_.cachedDisplayName(item.userId, none);
  // Candidates are passed with nicknames ahead of usernames, the found record ahead of the stored
  // one within each, and the cached display name last.
  item.nickname = firstMeaningfulName(
      item.userId, {found.nickname, storedNickname, found.username, storedUsername, alias});
  item.username = trimmedChannelText(found.username);
  // The found values win; the stored username and avatar are used only where the found ones are
  // blank.
  if (item.username.empty()) item.username = trimmedChannelText(storedUsername);
  item.avatar = nonEmpty(trimmedChannelText(found.avatar));
  if (!item.avatar && stored) item.avatar = nonEmpty(trimmedChannelText(stored->avatar));
  item.isFriend = catalog_.isMyFriend && catalog_.isMyFriend(item.userId);
  return item;
}

std::vector<QuorvelUserSearchItem> QuorvelNativeIMBridge::userSearchItems(
    const std::vector<std::shared_ptr<QuorvelUserInfo>>& found) const {
  std::vector<QuorvelUserSearchItem> rows;
  rows.reserve(found.size());
  for (const auto& user : found) {
    if (user == nullptr) continue;
    if (auto row = makeUserSearchItem(*user)) rows.push_back(std::move(*row));
  }
  return rows;
}

void QuorvelNativeIMBridge::deliverUserSearchResults(
    const std::weak_ptr<QuorvelNativeIMBridge>& bridge,
    std::optional<std::vector<std::shared_ptr<QuorvelUserInfo>>> found,
    LoadCompletion<std::vector<QuorvelUserSearchItem>> completion) {
  // Locks the bridge when called, not when created, so it must run on the main queue. A dead
  // bridge or a missing list gives no rows, which is still reported as success.
  auto rowsOf = [bridge](const std::optional<std::vector<std::shared_ptr<QuorvelUserInfo>>>& f) {
    std::vector<QuorvelUserSearchItem> rows;
    if (auto self = bridge.lock(); self && f) rows = self->userSearchItems(*f);
    return rows;
  };
  dispatch::Queue& main = dispatch::MainQueue();
  // Rows are built at once from the current state, but the completion is still posted. Both
  // branches therefore answer after this function returns, unlike the channel answers, which may
  // run in place.
  if (main.IsCurrent()) {
    main.Async([rows = rowsOf(found), completion = std::move(completion)]() mutable {
      if (completion)
        completion(LoadResult<std::vector<QuorvelUserSearchItem>>::success(std::move(rows)));
    });
    return;
  }
  // Answered on the core's thread: the rows are made where the bridge lives.
  main.Async([rowsOf, found = std::move(found), completion = std::move(completion)] {
    if (completion)
      completion(LoadResult<std::vector<QuorvelUserSearchItem>>::success(rowsOf(found)));
  });
}

void QuorvelNativeIMBridge::deliverUserSearchFailure(
    int code, LoadCompletion<std::vector<QuorvelUserSearchItem>> completion) {
  // Posted even from the main queue, so failures keep the same timing as results.
  dispatch::MainQueue().Async([code, completion = std::move(completion)] {
    if (completion) completion(LoadResult<std::vector<QuorvelUserSearchItem>>::failure(code));
  });
}
