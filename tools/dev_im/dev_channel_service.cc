/*
 * Serves the channel commands on top of the state DevIm holds. Each handler parses its payload,
 * refuses with kStatusBadRequest when that fails, and then reads or changes the channels inside
 * one im_.Update call. What must outlast that call, such as an id, a status or a list of users, is
 * returned or copied out of it. Creating, destroying and listening then write the matching user
 * setting, after the channel itself has changed.
 */
#include "tools/dev_im/dev_channel_service.h"

#include <algorithm>
#include <memory>

namespace devserver {
namespace {

using qtest::im::ImAnswer;
using qtest::im::ImRequest;
using qtest::im::PbMessage;

// The values of the channel settings; "1" is also what turns on field 6 in ApplyField.
constexpr char kSet[] = "1";
constexpr char kUnset[] = "0";

// Applies field |type| of "CHMI"; false for a field this server does not take.
bool ApplyField(DevChannel& c, int64_t type, const std::string& value) {
  switch (type) {
    case 0:
      // The name is the one field that may not become empty, as in OnCreate; the others can be
      // cleared with an empty value.
      if (value.empty()) return false;
      c.name = value;
      return true;
    case 1:
      c.avatar = value;
      return true;
    case 2:
      c.description = value;
      return true;
    case 3:
      c.extra = value;
      return true;
    case 4:
      c.secret = value;
      return true;
    case 5:
      c.callback_url = value;
      return true;
    case 6:
      // Exactly "1" switches it on; any other text, even "2" or "true", switches it off and is not
      // refused.
      c.automatic = value == kSet ? 1 : 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

PbMessage ChannelRecord(const DevChannel& c, const std::string& viewer) {
  PbMessage info("ChannelInfo");
  info.Set("channel_id", c.id)
      .Set("name", c.name)
      .Set("avatar", c.avatar)
      .Set("owner_user_id", c.owner)
      .Set("state_flags", c.state_flags)
      .Set("description", c.description)
      .Set("extra", c.extra)
      .Set("updated_at", c.updated_at)
      .Set("automatic_state", c.automatic);
  // The secret signs what the owner's robot posts: nobody else sees it.
  if (viewer == c.owner) info.Set("secret", c.secret).Set("callback_url", c.callback_url);
  return info;
}

DevChannelService::DevChannelService(DevIm& im) : im_(im) {
  auto& server = im_.server();
  // The handlers capture this, so the service must live as long as the server may call them.
  server.Handle("CHC", [this](const ImRequest& r) { return OnCreate(r); });
  server.Handle("CHMI", [this](const ImRequest& r) { return OnModify(r); });
  server.Handle("CHD", [this](const ImRequest& r) { return OnDestroy(r); });
  server.Handle("CHS", [this](const ImRequest& r) { return OnSearch(r); });
  server.Handle("CHP", [this](const ImRequest& r) { return OnPull(r); });
  server.Handle("CHL", [this](const ImRequest& r) { return OnListen(r); });
}

ImAnswer DevChannelService::OnCreate(const ImRequest& request) {
  std::unique_ptr<PbMessage> asked = PbMessage::Parse("ChannelInfo", request.payload);
  // The name is checked before Update, so a refused request uses up neither an id nor a version.
  if (!asked || asked->Str("name").empty()) return Refuse(kStatusBadRequest);
  std::string id = im_.Update([&](DevImState& state) {
    DevChannel channel;
    channel.id = state.NewId("channel");
    channel.name = asked->Str("name");
    channel.avatar = asked->Str("avatar");
    // The owner is the user who sent the request, whatever owner the payload may name.
    channel.owner = request.user;
    channel.state_flags = asked->Int("state_flags");
    channel.description = asked->Str("description");
    channel.extra = asked->Str("extra");
    channel.secret = asked->Str("secret");
    channel.callback_url = asked->Str("callback_url");
    channel.updated_at = state.NextVersion(im_.Now());
    state.channels[channel.id] = channel;
    return channel.id;
  });
  // The id comes out of Update as the lambda's result; the setting needs it, and so does the
  // answer.
  im_.SetSetting(request.user, kScopeMyChannel, id, kSet);
  return Ok(id);
}

ImAnswer DevChannelService::OnModify(const ImRequest& request) {
  std::unique_ptr<PbMessage> modify = PbMessage::Parse("ModifyChannelInfoRequest", request.payload);
  if (!modify) return Refuse(kStatusBadRequest);
  // The return type is spelled out so that all the returns agree whatever types the status
  // constants have.
  uint8_t status = im_.Update([&](DevImState& state) -> uint8_t {
    auto found = state.channels.find(modify->Str("channel_id"));
    // An unknown channel and someone else's get the same status, so the answer does not tell a
    // user which of the two it was.
    if (found == state.channels.end() || found->second.owner != request.user) {
      return kStatusNotAllowed;
    }
    // The field is applied to a copy, which replaces the channel once it is accepted. A refused
    // field therefore leaves the channel and its version as they were.
    DevChannel changed = found->second;
    if (!ApplyField(changed, modify->Int("field_type"), modify->Str("field_value"))) {
      return kStatusBadRequest;
    }
    changed.updated_at = state.NextVersion(im_.Now());
    found->second = changed;
    return qtest::im::kStatusOk;
  });
  return status == qtest::im::kStatusOk ? Ok() : Refuse(status);
}

ImAnswer DevChannelService::OnDestroy(const ImRequest& request) {
  std::unique_ptr<PbMessage> id = PbMessage::Parse("StringId", request.payload);
  if (!id) return Refuse(kStatusBadRequest);
  const std::string channel_id = id->Str("value");
  std::vector<std::string> listeners;
  bool allowed = im_.Update([&](DevImState& state) {
    auto found = state.channels.find(channel_id);
    if (found == state.channels.end() || found->second.owner != request.user) return false;
    // The listeners are copied before the erase, which destroys the channel and makes the iterator
    // invalid; the loop after Update still needs them.
    listeners = found->second.listeners;
    state.channels.erase(found);
    return true;
  });
  if (!allowed) return Refuse(kStatusNotAllowed);
  im_.SetSetting(request.user, kScopeMyChannel, channel_id, kUnset);
  // Each listener's own setting is cleared as well, or it would go on naming a channel that no
  // longer exists.
  for (const std::string& user : listeners) {
    im_.SetSetting(user, kScopeListenedChannel, channel_id, kUnset);
  }
  return Ok();
}

ImAnswer DevChannelService::OnSearch(const ImRequest& request) {
  std::unique_ptr<PbMessage> search = PbMessage::Parse("SearchChannelRequest", request.payload);
  if (!search) return Refuse(kStatusBadRequest);
  const std::string keyword = search->Str("keyword");
  // Fuzzy is the default: a request without the field counts as fuzzy, and 0 turns it off.
  const bool fuzzy = !search->Has("fuzzy") || search->Int("fuzzy") != 0;
  PbMessage result("SearchChannelResult");
  result.Set("keyword", keyword);
  // All matches go out on page 0, so a later page is empty, as is the answer to an empty keyword,
  // which find would otherwise match in every name.
  if (keyword.empty() || search->Int("page") > 0) return Ok(result.Bytes());
  im_.Update([&](DevImState& state) {
    for (const auto& [id, channel] : state.channels) {
      // The comparison is case-sensitive: "new" finds "daily news" when fuzzy but not "News", and
      // otherwise just a channel whose id or name is exactly "new".
      bool match = id == keyword || channel.name == keyword ||
                   (fuzzy && channel.name.find(keyword) != std::string::npos);
      if (match) result.Add("channels", ChannelRecord(channel, request.user));
    }
  });
  return Ok(result.Bytes());
}

ImAnswer DevChannelService::OnPull(const ImRequest& request) {
  std::unique_ptr<PbMessage> pull = PbMessage::Parse("PullChannelInfoRequest", request.payload);
  if (!pull) return Refuse(kStatusBadRequest);
  std::string bytes;
  bool found = im_.Update([&](DevImState& state) {
    auto channel = state.channels.find(pull->Str("channel_id"));
    if (channel == state.channels.end()) return false;
    // The record is encoded inside Update, while the iterator into the state is still valid.
    bytes = ChannelRecord(channel->second, request.user).Bytes();
    return true;
  });
  return found ? Ok(bytes) : Refuse(kStatusNotFound);
}

ImAnswer DevChannelService::OnListen(const ImRequest& request) {
  std::unique_ptr<PbMessage> listen =
      PbMessage::Parse("UpdateChannelSubscriptionRequest", request.payload);
  if (!listen) return Refuse(kStatusBadRequest);
  const std::string channel_id = listen->Str("channel_id");
  const bool on = listen->Int("subscribed") != 0;
  bool found = im_.Update([&](DevImState& state) {
    auto channel = state.channels.find(channel_id);
    if (channel == state.channels.end()) return false;
    auto& listeners = channel->second.listeners;
    // The user is removed first in both cases, so listening twice leaves one entry, moved to the
    // end, and stopping without having listened is no error.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), request.user), listeners.end());
    if (on) listeners.push_back(request.user);
    return true;
  });
  if (!found) return Refuse(kStatusNotFound);
  im_.SetSetting(request.user, kScopeListenedChannel, channel_id, on ? kSet : kUnset);
  return Ok();
}

}  // namespace devserver
