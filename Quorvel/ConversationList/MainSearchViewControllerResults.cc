// What each kind of global-search row shows.
#include "Quorvel/ConversationList/MainSearchViewController.h"

using SearchResult = MainSearchViewController::SearchResult;
using Kind = SearchResult::Kind;

// These factories keep kind and payload in step. The methods below choose the payload type by
// kind, and std::get throws std::bad_variant_access if the two disagree. Conversations and groups
// share one payload type, so the variant alone cannot tell them apart.
SearchResult SearchResult::conversation(QuorvelConversationItem item) {
  return {Kind::conversation, std::move(item)};
}
SearchResult SearchResult::contact(QuorvelContactItem item) {
  return {Kind::contact, std::move(item)};
}
SearchResult SearchResult::group(QuorvelConversationItem item) {
  return {Kind::group, std::move(item)};
}
SearchResult SearchResult::user(QuorvelUserSearchItem item) {
  return {Kind::user, std::move(item)};
}
SearchResult SearchResult::channel(QuorvelChannelItem item) {
  return {Kind::channel, std::move(item)};
}

std::string SearchResult::title() const {
  switch (kind) {
    case Kind::conversation:
    case Kind::group:
      return std::get<QuorvelConversationItem>(payload).title;
    case Kind::contact:
      return std::get<QuorvelContactItem>(payload).displayName;
    case Kind::user:
      return std::get<QuorvelUserSearchItem>(payload).nickname;
    case Kind::channel: {
      const auto& channel = std::get<QuorvelChannelItem>(payload);
      // A channel without a name shows its id, so the row does not lose its title.
      return channel.name.empty() ? channel.channelId : channel.name;
    }
  }
  // The switch covers each enumerator; this is reached only if kind holds some other value.
  return "";
}

std::string SearchResult::subtitle() const {
  switch (kind) {
    case Kind::conversation: {
      const auto& item = std::get<QuorvelConversationItem>(payload);
      // With no preview the target id fills the line. A group row has no such fallback, so its
      // subtitle can be empty.
      return item.preview.empty() ? item.targetId : item.preview;
    }
    case Kind::group:
      return std::get<QuorvelConversationItem>(payload).preview;
    case Kind::contact:
      return std::get<QuorvelContactItem>(payload).userId;
    case Kind::user: {
      const auto& user = std::get<QuorvelUserSearchItem>(payload);
      // A user without a login name of their own is given the id as one.
      if (user.username.empty() || user.username == user.userId) return user.userId;
      // User id "42" with username "lin" gives "42 · lin"; with an empty username, or "42" again,
      // it is just "42".
      return user.userId + " · " + user.username;
    }
    case Kind::channel: {
      const auto& channel = std::get<QuorvelChannelItem>(payload);
      // The channel's own description wins; the status label is only the fallback. A status other
      // than 0, 1 or 2 gets the general label.
      if (!channel.channelDescription.empty()) return channel.channelDescription;
      switch (channel.status) {
        case 0:
          return "公开频道";
        case 1:
          return "私有频道";
        case 2:
          return "已停用";
        default:
          return "频道";
      }
    }
  }
  return "";
}

// Follows the kind, not the conversation type: a group that is already in the conversation list is
// found as a conversation and bears that badge.
std::string SearchResult::badge() const {
  switch (kind) {
    case Kind::conversation:
      return "会话";
    case Kind::contact:
      return "联系人";
    case Kind::group:
      return "群聊";
    case Kind::user:
      return "用户";
    case Kind::channel:
      return "频道";
  }
  return "";
}

// Contacts and users share the "user:" prefix, so a person has the same row id whether found
// locally or by the server. The prefixes also keep user "5" and channel "5" apart.
std::string SearchResult::rowId() const {
  switch (kind) {
    case Kind::conversation:
    case Kind::group:
      return std::get<QuorvelConversationItem>(payload).id();
    case Kind::contact:
      return "user:" + std::get<QuorvelContactItem>(payload).userId;
    case Kind::user:
      return "user:" + std::get<QuorvelUserSearchItem>(payload).userId;
    case Kind::channel:
      return "channel:" + std::get<QuorvelChannelItem>(payload).channelId;
  }
  return "";
}

// Built from ids rather than titles, so renaming does not change the seed, and a contact and a
// user row for the same person give the same one.
std::string SearchResult::avatarSeed() const {
  switch (kind) {
    case Kind::conversation:
    case Kind::group:
      return std::get<QuorvelConversationItem>(payload).targetId;
    case Kind::contact:
      return std::get<QuorvelContactItem>(payload).userId;
    case Kind::user:
      return std::get<QuorvelUserSearchItem>(payload).userId;
    case Kind::channel:
      return std::get<QuorvelChannelItem>(payload).channelId;
  }
  return "";
}

std::optional<std::string> SearchResult::avatarURL() const {
  switch (kind) {
    case Kind::conversation:
    case Kind::group:
      return std::get<QuorvelConversationItem>(payload).avatarURL;
    case Kind::contact:
      return std::get<QuorvelContactItem>(payload).avatarURL;
    case Kind::user:
      return std::get<QuorvelUserSearchItem>(payload).avatar;
    case Kind::channel:
      return std::get<QuorvelChannelItem>(payload).avatarURL;
  }
  return std::nullopt;
}

// For a group or channel row the empty result makes cellForRowAt skip the online lookup, and the
// cell content keeps its default online value.
std::optional<std::string> SearchResult::presenceUserId() const {
  switch (kind) {
    case Kind::conversation:
      return std::get<QuorvelConversationItem>(payload).targetId;
    case Kind::contact:
      return std::get<QuorvelContactItem>(payload).userId;
    case Kind::user:
      return std::get<QuorvelUserSearchItem>(payload).userId;
    case Kind::group:
    case Kind::channel:
      return std::nullopt;
  }
  return std::nullopt;
}
