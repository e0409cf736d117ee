// A process-wide replacement that a test installs for its duration: a fake
// service, or a factory that makes fakes. Overrides nest; the innermost one
// is current. Install and remove them on the main thread before the code
// under test runs, as the other scoped replacements.
#ifndef PLATFORM_FOUNDATION_SCOPED_OVERRIDE_H_
#define PLATFORM_FOUNDATION_SCOPED_OVERRIDE_H_

#include <utility>

namespace platform::foundation {

template <class T>
class ScopedOverride {
 public:
  explicit ScopedOverride(T value) : value_(std::move(value)), previous_(Slot()) {
    Slot() = &value_;
  }
  ~ScopedOverride() { Slot() = previous_; }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

  // The innermost installed value, or null.
  static T* Current() { return Slot(); }

 private:
  static T*& Slot() {
    static T* slot = nullptr;
    return slot;
  }

  T value_;
  T* previous_;
};

// The innermost installed replacement of a shared service (an override of
// T*), else |system|.
template <class T>
T& InstalledOr(T& system) {
  T** installed = ScopedOverride<T*>::Current();
  return installed != nullptr ? **installed : system;
}

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_SCOPED_OVERRIDE_H_
