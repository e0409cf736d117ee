// A registrar for tests that keeps every report in order.
#ifndef PLATFORM_OBSERVATION_TESTING_RECORDING_OBSERVATION_REGISTRAR_H_
#define PLATFORM_OBSERVATION_TESTING_RECORDING_OBSERVATION_REGISTRAR_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/observation/observation_registrar.h"

namespace platform::observation {

// Appends one event per report to a single vector, so a test can check the order of reports across
// different fields as well as their number. There is no locking: reports and reads are expected to
// come from one thread at a time.
class RecordingObservationRegistrar : public ObservationRegistrar {
 public:
  enum class Kind { kAccess, kWillSet, kDidSet };
  struct Event {
    Kind kind;
    // An owned copy, because the string_view passed in may point at storage that is gone when the
    // test looks.
    std::string field;
    bool operator==(const Event&) const = default;
  };

  void access(std::string_view field) override {
    events_.push_back({Kind::kAccess, std::string(field)});
  }
  void willSet(std::string_view field) override {
    events_.push_back({Kind::kWillSet, std::string(field)});
  }
  void didSet(std::string_view field) override {
    events_.push_back({Kind::kDidSet, std::string(field)});
  }

  // A reference to the live vector: later reports extend it and clear() empties it, so copy it to
  // keep a snapshot.
  const std::vector<Event>& events() const { return events_; }
  size_t count(Kind kind, std::string_view field) const {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
      return e.kind == kind && e.field == field;
    }));
  }
  // The fields changed (didSet), in order, once each.
  std::vector<std::string> changedFields() const {
    std::vector<std::string> fields;
    for (const Event& e : events_) {
      // Reports of didSet for a, b, a give {a, b}: the search keeps the place of the first change.
      if (e.kind == Kind::kDidSet &&
          std::find(fields.begin(), fields.end(), e.field) == fields.end()) {
        fields.push_back(e.field);
      }
    }
    return fields;
  }
  void clear() { events_.clear(); }

 private:
  std::vector<Event> events_;
};

}  // namespace platform::observation

#endif  // PLATFORM_OBSERVATION_TESTING_RECORDING_OBSERVATION_REGISTRAR_H_
