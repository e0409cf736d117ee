// A process-relative millisecond stamp. Values of a running process sit far
// above 0 (they start near 2000000000), so 0 can mean "never set".
#ifndef CORE_COMM_TICKCOUNT_H_
#define CORE_COMM_TICKCOUNT_H_

#include <cstdint>

class TickCount {
 public:
  explicit TickCount(bool now = false);

  TickCount& Refresh();
  int64_t Get() const { return value_; }
  void Set(int64_t value) { value_ = value; }

  // Signed millisecond difference between two stamps.
  int64_t operator-(const TickCount& other) const { return value_ - other.value_; }
  bool operator<(const TickCount& other) const { return value_ < other.value_; }
  bool operator==(const TickCount& other) const { return value_ == other.value_; }

  static int64_t Now();

 private:
  int64_t value_;
};

#endif  // CORE_COMM_TICKCOUNT_H_
