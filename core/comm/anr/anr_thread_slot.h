// The open hang checks of one thread. The thread writes them without a lock;
// the watchdog reads them, under its own mutex, only when it looks for due
// checks. A read that meets a write in progress tries again.
#ifndef CORE_COMM_ANR_ANR_THREAD_SLOT_H_
#define CORE_COMM_ANR_ANR_THREAD_SLOT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace core {
namespace comm {

// One open check as its thread wrote it. |generation| tells one opening from
// the next in the same slot.
struct AnrSlotCheck {
  uintptr_t key = 0;
  const char* file = nullptr;
  const char* function = nullptr;
  int line = 0;
  int timeout = 0;
  uintptr_t thread = 0;
  uint64_t start_tick = 0;
  uint64_t end_time = 0;
  uint64_t start_clock = 0;
  int kind = 0;
  void* extra = nullptr;
  uint64_t generation = 0;
};

class AnrThreadSlot {
 public:
  AnrThreadSlot();
  AnrThreadSlot(const AnrThreadSlot&) = delete;
  AnrThreadSlot& operator=(const AnrThreadSlot&) = delete;

  // The owning thread. Put replaces the check with the same key, else takes a
  // free place; false when there is none (Grow, then Put again). Put gives
  // |check| its generation.
  bool Put(AnrSlotCheck& check);
  void Remove(uintptr_t key);
  // The owning thread, under the watchdog's mutex.
  void Grow();
  // The watchdog, under its mutex: appends the open checks.
  void Read(std::vector<AnrSlotCheck>& out) const;

  // Set when the owning thread ends; the watchdog lets go of the slot once it
  // holds no check.
  void MarkEnded() { ended_.store(true); }
  bool ended() const { return ended_.load(); }

 private:
  struct Entry {
    std::atomic<uintptr_t> key{0};
    std::atomic<const char*> file{nullptr};
    std::atomic<const char*> function{nullptr};
    std::atomic<int> line{0};
    std::atomic<int> timeout{0};
    std::atomic<uintptr_t> thread{0};
    std::atomic<uint64_t> start_tick{0};
    std::atomic<uint64_t> end_time{0};
    std::atomic<uint64_t> start_clock{0};
    std::atomic<int> kind{0};
    std::atomic<void*> extra{nullptr};
    std::atomic<uint64_t> generation{0};
  };

  void Write(size_t i, const AnrSlotCheck& check);

  // Odd while the owner writes.
  std::atomic<uint32_t> seq_{0};
  // Replaced only by Grow, under the watchdog's mutex.
  std::unique_ptr<Entry[]> entries_;
  size_t capacity_;
  // The owner's own copy of each place's key (0: free).
  std::vector<uintptr_t> keys_;
  uint64_t next_generation_ = 1;
  std::atomic<bool> ended_{false};
};

}  // namespace comm
}  // namespace core

#endif  // CORE_COMM_ANR_ANR_THREAD_SLOT_H_
