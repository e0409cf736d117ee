// One appointment as the app layer builds and shows it.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELSCHEDULE_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELSCHEDULE_H_

#include <cstdint>
#include <optional>
#include <string>

struct QuorvelSchedule {
  std::string id;
  std::string title;
  int64_t startAt = 0;
  std::optional<int64_t> endAt;
  std::string location;
  std::string note;
  bool operator==(const QuorvelSchedule&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELSCHEDULE_H_
