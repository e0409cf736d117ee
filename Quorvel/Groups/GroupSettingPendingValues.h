// The group attributes this screen changed and the server accepted, shown
// over the local record until the record catches up. An entry goes as soon
// as the record shows its value, as soon as the record shows yet another
// value than it had when the change was accepted (someone changed it since,
// and the record is newer than the change), or once it is older than the
// expiry (the server did not keep it, or its refreshed record never came),
// so that the screen never hides what the group really holds for long.
#ifndef QUORVEL_GROUPS_GROUPSETTINGPENDINGVALUES_H_
#define QUORVEL_GROUPS_GROUPSETTINGPENDINGVALUES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "platform/dispatch/clock.h"

class GroupSettingPendingValues {
 public:
  static constexpr int32_t kName = 0;
  static constexpr int32_t kMuteAll = 3;
  static constexpr int32_t kJoinRule = 4;
  static constexpr int32_t kPrivateChat = 5;
  static constexpr double kExpirySeconds = 5;

  // The server accepted |value| for |type| at |now|; |record| is the local
  // record as it stood then (none when unknown). Replaces an earlier entry
  // of the type.
  void record(int32_t type, std::string value, const QuorvelGroupInfo* record,
              platform::dispatch::TimePoint now);
  // Writes the entries still pending into |info| and forgets the settled
  // ones (see above). Types other than the four are left alone.
  void apply(QuorvelGroupInfo& info, platform::dispatch::TimePoint now);

  bool contains(int32_t type) const { return entries_.count(type) != 0; }
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string value;
    // The record's field when the change was accepted, as text.
    std::optional<std::string> before;
    platform::dispatch::TimePoint at;
  };

  // The record's field for |type| as text; none for an absent name.
  static std::optional<std::string> fieldText(const QuorvelGroupInfo& info, int32_t type);

  std::map<int32_t, Entry> entries_;
};

#endif  // QUORVEL_GROUPS_GROUPSETTINGPENDINGVALUES_H_
