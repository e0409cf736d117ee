// The IM service's user and group data as the native bridge's names read
// it, for tests of anything that names users and groups: profiles, aliases
// keyed by (user, group) with the friend alias under group "", groups that
// hide member names, group infos; every user and group read is recorded.
#ifndef TESTS_SUPPORT_FAKE_BRIDGE_DIRECTORY_H_
#define TESTS_SUPPORT_FAKE_BRIDGE_DIRECTORY_H_

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"

struct FakeBridgeDirectory {
  // The id cachedDisplayName answers "你" for.
  std::string me = "me";
  std::map<std::string, QuorvelUserInfo> users;
  std::map<std::pair<std::string, std::string>, std::string> aliases;
  std::set<std::string> hiddenGroups;
  std::map<std::string, QuorvelGroupInfo> groups;
  std::vector<std::pair<std::string, bool>> userReads;  // (id, refresh)
  int groupReads = 0;
  // With it the directory also reads lists of users and groups at once,
  // counted apart.
  bool readsLists = false;
  int userListReads = 0;
  int groupListReads = 0;

  static QuorvelUserInfo User(std::optional<std::string> nickname,
                              std::optional<std::string> username = {},
                              std::optional<std::string> friendAlias = {},
                              std::optional<std::string> avatar = {}) {
    QuorvelUserInfo u;
    u.nickname = std::move(nickname);
    u.username = std::move(username);
    u.friendAlias = std::move(friendAlias);
    u.avatar = std::move(avatar);
    return u;
  }

  void GroupNamed(const std::string& id, std::optional<std::string> name) {
    QuorvelGroupInfo g;
    g.groupId = id;
    g.name = std::move(name);
    groups[id] = g;
  }

  // Reads of this object; it must outlive the bridge that holds them.
  QuorvelNativeIMBridge::Directory directory() {
    QuorvelNativeIMBridge::Directory d;
    d.getUserInfo = [this](const std::string& id, bool refresh) {
      userReads.emplace_back(id, refresh);
      auto it = users.find(id);
      return it == users.end() ? nullptr : std::make_shared<QuorvelUserInfo>(it->second);
    };
    d.cachedDisplayName =
        [this](const std::string& id,
               const std::optional<std::string>& group) -> std::optional<std::string> {
      if (id == me) return "你";
      if (group) {
        auto it = aliases.find({id, *group});
        if (it != aliases.end()) return it->second;
      }
      auto it = aliases.find({id, ""});
      if (it != aliases.end()) return it->second;
      return std::nullopt;
    };
    d.isHiddenGroupMemberName = [this](const std::string& g) { return hiddenGroups.count(g) > 0; };
    d.getGroupInfo = [this](const std::string& g, bool) -> std::shared_ptr<QuorvelGroupInfo> {
      ++groupReads;
      auto it = groups.find(g);
      return it == groups.end() ? nullptr : std::make_shared<QuorvelGroupInfo>(it->second);
    };
    if (!readsLists) return d;
    d.getUserInfos = [this](const std::vector<std::string>& ids) {
      ++userListReads;
      std::vector<std::shared_ptr<QuorvelUserInfo>> out;
      for (const std::string& id : ids) {
        auto it = users.find(id);
        if (it == users.end()) continue;
        out.push_back(std::make_shared<QuorvelUserInfo>(it->second));
        out.back()->userId = id;
      }
      return out;
    };
    d.getGroupInfos = [this](const std::vector<std::string>& ids) {
      ++groupListReads;
      std::vector<std::shared_ptr<QuorvelGroupInfo>> out;
      for (const std::string& id : ids) {
        auto it = groups.find(id);
        out.push_back(it == groups.end() ? nullptr
                                         : std::make_shared<QuorvelGroupInfo>(it->second));
      }
      return out;
    };
    return d;
  }
};

#endif  // TESTS_SUPPORT_FAKE_BRIDGE_DIRECTORY_H_
