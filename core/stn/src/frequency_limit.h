// Refuses a request body that has been sent too often: a client stuck in a
// loop must not flood the server with the same request.
#ifndef CORE_STN_SRC_FREQUENCY_LIMIT_H_
#define CORE_STN_SRC_FREQUENCY_LIMIT_H_

#include <cstdint>
#include <functional>
#include <vector>

namespace core::stn {

class Task;

class FrequencyLimit {
 public:
  using Clock = std::function<uint64_t()>;

  struct STAvalancheRecord {
    uint64_t hash;
    int32_t count;
    uint64_t time_last_update_;
  };

  static constexpr size_t kMaxRecordCount = 30;
  static constexpr int32_t kMaxRepeatCount = 105;  // the 106th sighting is refused
  static constexpr uint64_t kClearIntervalMs = 60 * 60 * 1000;

  // |clock| gives milliseconds; the tick clock unless a test injects its own.
  explicit FrequencyLimit(Clock clock = nullptr);
  virtual ~FrequencyLimit();

  FrequencyLimit(const FrequencyLimit&) = delete;
  FrequencyLimit& operator=(const FrequencyLimit&) = delete;

  // True when the body may go. |span| receives the ms since the same body was
  // last seen (left alone for a new body).
  bool Check(const Task& task, const void* buffer, int length, unsigned int& span);

  const std::vector<STAvalancheRecord>& records() const { return iarr_record_; }

 private:
  void __ClearRecord();
  void __InsertRecord(uint64_t hash);
  int __GetLastUpdateTillNow(int index);
  void __UpdateRecord(int index);
  bool __CheckRecord(int index) const;
  bool IndexValid(int index) const;

  Clock clock_;
  std::vector<STAvalancheRecord> iarr_record_;
  uint64_t itime_record_clear_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_FREQUENCY_LIMIT_H_
