// Something to look at for a person who runs the dev server with --seed:
// three users who are friends with each other, a group of them, a channel
// one of them owns, a chatroom, and a few messages in each. Every user who
// logs in later is made their friend, joins the group and listens to the
// channel, and gets a greeting. The seed is planted once; a state file
// remembers that it was.
#ifndef TOOLS_DEV_SERVER_DEV_SEED_H_
#define TOOLS_DEV_SERVER_DEV_SEED_H_

#include <mutex>
#include <string>
#include <vector>

#include "tools/dev_api/app_api_service.h"
#include "tools/dev_im/dev_im.h"

namespace devserver {

// The seeded people's mobile numbers, for logging in as one of them.
inline constexpr const char* kSeedMobiles[] = {"13800000001", "13800000002", "13800000003"};
inline constexpr char kSeedGroup[] = "group-seed";
inline constexpr char kSeedChannel[] = "channel-seed";
inline constexpr char kSeedChatroom[] = "chatroom-lobby";

class DevSeed {
 public:
  DevSeed(DevIm& im, AppApiService& api);

  // Makes the seed unless it was made before.
  void Plant();
  // Brings |user|, seen for the first time, into the seeded circle; nothing
  // until Plant is done. Any thread.
  void Welcome(const std::string& user);

 private:
  // Makes the people (filling in the ids |people| lacks), their friendships,
  // group, channel, chatroom and messages.
  void Make(std::vector<std::string>& people);
  // A text message from |sender| kept for |keepers| (a chatroom's: in the room).
  void Say(const std::string& sender, int64_t type, const std::string& target,
           const std::string& text, const std::vector<std::string>& keepers);
  void Befriend(const std::string& a, const std::string& b);

  DevIm& im_;
  AppApiService& api_;
  std::mutex mutex_;
  std::vector<std::string> people_;  // set once Plant is done
};

}  // namespace devserver

#endif  // TOOLS_DEV_SERVER_DEV_SEED_H_
