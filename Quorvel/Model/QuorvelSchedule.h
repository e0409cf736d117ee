// One appointment as the app layer builds and shows it.
#ifndef QUORVEL_MODEL_QUORVELSCHEDULE_H_
#define QUORVEL_MODEL_QUORVELSCHEDULE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct QuorvelSchedule {
  std::string id;
  std::string title;
  int64_t startAt = 0;
  // Absent when the appointment has no end.
  std::optional<int64_t> endAt;
  std::string location;
  std::string note;

  // Compares member by member, so a new field joins the equality by itself, whereas the hash names
  // its fields by hand.
  bool operator==(const QuorvelSchedule& other) const = default;
};

template <>
struct std::hash<QuorvelSchedule> {
  std::size_t operator()(const QuorvelSchedule& schedule) const;
};

#endif  // QUORVEL_MODEL_QUORVELSCHEDULE_H_
