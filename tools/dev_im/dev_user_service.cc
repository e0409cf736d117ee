/*
 * Answers the user requests "UPUI", "US", "MMI" and "UP". Each handler parses its payload and
 * refuses one that does not parse. The first three then work on the profiles inside im_.Update,
 * and both reading handlers build their records through UserRecord. OnSetting goes through
 * SetSetting instead and, for a conversation's read time, continues with ParseRead and
 * AnnounceRead.
 */
#include "tools/dev_im/dev_user_service.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devserver {
namespace {

using qtest::im::ImAnswer;
using qtest::im::ImRequest;
using qtest::im::PbMessage;

// Values of the request's search_mode. Matches has no case for kGeneral: it takes the default
// branch, as does an unknown mode.
enum SearchMode : int64_t {
  kGeneral = 0,
  kById = 1,
  kByName = 2,
  kByMobile = 3,
  kNameOrMobile = 4
};

bool Contains(const std::string& text, const std::string& part) {
  // Case-sensitive, and an empty |part| is found in every text; OnSearch returns before matching
  // when the keyword is empty.
  return text.find(part) != std::string::npos;
}

// The named modes compare whole values, while the default also looks inside the two names. The
// keyword "ann" finds the user name "joanna" in general mode but not with kByName.
bool Matches(const DevProfile& p, const std::string& keyword, int64_t mode) {
  switch (mode) {
    case kById:
      return p.user_id == keyword;
    case kByName:
      return p.name == keyword;
    case kByMobile:
      return !p.mobile.empty() && p.mobile == keyword;
    case kNameOrMobile:
      return p.name == keyword || (!p.mobile.empty() && p.mobile == keyword);
    default:
      return p.user_id == keyword || Contains(p.name, keyword) ||
             Contains(p.display_name, keyword) || (!p.mobile.empty() && p.mobile == keyword);
  }
}

// Applies one profile field of "MMI"; false for a field this server does not know.
bool ApplyProfileField(DevProfile& p, int64_t type, const std::string& value) {
  switch (type) {
    case 0:
      p.display_name = value;
      return true;
    case 1:
      p.portrait = value;
      return true;
    case 2:
      try {
        // stoll throws when the text does not start with a number or the number is out of range.
        // Returning false makes OnModifyMyInfo refuse the whole request.
        p.gender = std::stoll(value);
      } catch (const std::exception&) {
        return false;
      }
      return true;
    case 3:
      p.mobile = value;
      return true;
    case 4:
      p.email = value;
      return true;
    case 5:
      p.address = value;
      return true;
    case 6:
      p.company = value;
      return true;
    case 7:
      p.social = value;
      return true;
    case 8:
      p.extra = value;
      return true;
    default:
      return false;
  }
}

// A conversation read up to a time, as the reader's client sets it: the key
// "TYPE-LINE-TARGET" (the target may hold "-" itself), the value the time in
// milliseconds.
struct ConversationRead {
  int32_t type = 0;
  int32_t line = 0;
  std::string target;
  int64_t read_at = 0;
};

std::optional<ConversationRead> ParseRead(const std::string& key, const std::string& value) {
  const size_t first = key.find('-');
  const size_t second = first == std::string::npos ? first : key.find('-', first + 1);
  if (second == std::string::npos || second + 1 >= key.size()) return std::nullopt;
  ConversationRead read;
  // A leading dash ends up here as well: "-1-0-x" has its first dash at position 0, so the type is
  // an empty string and stoi throws.
  try {
    read.type = std::stoi(key.substr(0, first));
    read.line = std::stoi(key.substr(first + 1, second - first - 1));
    read.read_at = std::stoll(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  read.target = key.substr(second + 1);
  return read;
}

}  // namespace

// Some fields change names on the way out: name becomes username, display_name becomes nickname
// and portrait becomes avatar.
PbMessage UserRecord(const DevProfile& p) {
  PbMessage user("User");
  user.Set("user_id", p.user_id)
      .Set("username", p.name)
      .Set("nickname", p.display_name)
      .Set("avatar", p.portrait)
      .Set("mobile", p.mobile)
      .Set("email", p.email)
      .Set("address", p.address)
      .Set("company", p.company)
      .Set("extra", p.extra)
      .Set("social", p.social)
      .Set("gender", p.gender)
      .Set("updated_at", p.updated_at);
  return user;
}

DevUserService::DevUserService(DevIm& im) : im_(im) {
  // The handlers capture this, so the service must live as long as the server may call them.
  im_.server().Handle("UPUI", [this](const ImRequest& r) { return OnPullUsers(r); });
  im_.server().Handle("US", [this](const ImRequest& r) { return OnSearch(r); });
  im_.server().Handle("MMI", [this](const ImRequest& r) { return OnModifyMyInfo(r); });
  im_.server().Handle("UP", [this](const ImRequest& r) { return OnSetting(r); });
}

ImAnswer DevUserService::OnPullUsers(const ImRequest& request) {
  std::unique_ptr<PbMessage> pull = PbMessage::Parse("PullUserRequest", request.payload);
  if (!pull) return Refuse(kStatusBadRequest);
  PbMessage result("PullUserResult");
  im_.Update([&](DevImState& state) {
    // Gives one result per requested entry, in the order asked; an id asked for twice is answered
    // twice.
    for (int i = 0; i < pull->Count("requests"); ++i) {
      const std::string id = pull->MessageAt("requests", i)->Str("user_id");
      PbMessage entry("UserResult");
      auto found = state.profiles.find(id);
      if (found == state.profiles.end()) {
        // The record of an unknown user still carries the id, so the client can tell which of its
        // entries failed.
        PbMessage unknown("User");
        unknown.Set("user_id", id);
        entry.Set("user", unknown).Set("result_code", int64_t{1});
      } else {
        entry.Set("user", UserRecord(found->second)).Set("result_code", int64_t{0});
      }
      result.Add("results", entry);
    }
  });
  return Ok(result.Bytes());
}

ImAnswer DevUserService::OnSearch(const ImRequest& request) {
  std::unique_ptr<PbMessage> search = PbMessage::Parse("SearchUserRequest", request.payload);
  if (!search) return Refuse(kStatusBadRequest);
  const std::string keyword = search->Str("keyword");
  PbMessage result("SearchUserResult");
  // Everything fits on the first page.
  if (keyword.empty() || search->Int("page") > 0) return Ok(result.Bytes());
  im_.Update([&](DevImState& state) {
    // Profiles are keyed by user id, so hits come out in id order.
    for (const auto& [id, profile] : state.profiles) {
      if (Matches(profile, keyword, search->Int("search_mode"))) {
        result.Add("users", UserRecord(profile));
      }
    }
  });
  return Ok(result.Bytes());
}

ImAnswer DevUserService::OnModifyMyInfo(const ImRequest& request) {
  std::unique_ptr<PbMessage> modify = PbMessage::Parse("ModifyMyInfoRequest", request.payload);
  if (!modify) return Refuse(kStatusBadRequest);
  bool ok = im_.Update([&](DevImState& state) {
    auto found = state.profiles.find(request.user);
    if (found == state.profiles.end()) return false;
    // Entries are applied to a copy that replaces the profile only after all have passed. A valid
    // nickname followed by an unknown field type therefore changes nothing.
    DevProfile changed = found->second;
    for (int i = 0; i < modify->Count("entries"); ++i) {
      std::unique_ptr<PbMessage> entry = modify->MessageAt("entries", i);
      if (!ApplyProfileField(changed, entry->Int("field_type"), entry->Str("field_value")))
        return false;
    }
    // Taken after the entries are accepted, so a refused request uses up no version.
    changed.updated_at = state.NextVersion(im_.Now());
    found->second = changed;
    return true;
  });
  return ok ? Ok() : Refuse(kStatusBadRequest);
}

ImAnswer DevUserService::OnSetting(const ImRequest& request) {
  std::unique_ptr<PbMessage> setting =
      PbMessage::Parse("ModifyUserSettingRequest", request.payload);
  if (!setting || request.user.empty()) return Refuse(kStatusBadRequest);
  const int32_t scope = static_cast<int32_t>(setting->Int("scope"));
  // The setting is stored before its key is looked at. A read time whose key does not parse is
  // thus still kept and answered with Ok, just without a receipt.
  im_.SetSetting(request.user, scope, setting->Str("key"), setting->Str("value"),
                 request.connection);
  if (scope != kScopeConversationRead) return Ok();
  std::optional<ConversationRead> read = ParseRead(setting->Str("key"), setting->Str("value"));
  if (!read) return Ok();
  // The receipt goes by the senders the client names; nothing here works out from the messages who
  // they were.
  std::vector<std::string> senders;
  for (int i = 0; i < setting->Count("target_user_ids"); ++i) {
    senders.push_back(setting->StrAt("target_user_ids", i));
  }
  im_.AnnounceRead(request.user, read->type, read->target, read->line, read->read_at, senders);
  return Ok();
}

}  // namespace devserver
