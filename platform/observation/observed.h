// One observed field of an observed object. A read reports access; a write
// reports willSet before and didSet after the change, except that a value
// equal to the stored one (for types with ==) replaces it silently. exchange
// is a read and a write at once. mutate changes the value in place and
// always reports, as a write would. Each reported write grows the version.
#ifndef PLATFORM_OBSERVATION_OBSERVED_H_
#define PLATFORM_OBSERVATION_OBSERVED_H_

#include <concepts>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/observation/observation_registrar.h"

namespace platform::observation {

template <typename T>
class Observed {
 public:
  // |registrar| must outlive the field; |name| is a literal (it is kept).
  Observed(ObservationRegistrar& registrar, std::string_view name, T initial = T())
      : registrar_(&registrar), name_(name), value_(std::move(initial)) {}
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;

  const T& get() const {
    registrar_->access(name_);
    return value_;
  }

  void set(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (value_ == value) {
        value_ = std::move(value);
        return;
      }
    }
    registrar_->willSet(name_);
    value_ = std::move(value);
    ++version_;
    registrar_->didSet(name_);
  }

  // As set, handing back the value replaced (read, so reported as an
  // access): a caller comparing before and after needs no copy.
  T exchange(T value) {
    registrar_->access(name_);
    if constexpr (std::equality_comparable<T>) {
      if (value_ == value) return std::exchange(value_, std::move(value));
    }
    registrar_->willSet(name_);
    T old = std::exchange(value_, std::move(value));
    ++version_;
    registrar_->didSet(name_);
    return old;
  }

  // |change| gets the stored value to change in place.
  template <typename F>
  void mutate(F&& change) {
    registrar_->access(name_);
    registrar_->willSet(name_);
    std::forward<F>(change)(value_);
    ++version_;
    registrar_->didSet(name_);
  }

  std::string_view name() const { return name_; }
  // Grows with every reported write: a reader that keeps what it derived
  // from the value knows whether it may still stand. Not an access.
  uint64_t version() const { return version_; }

 private:
  ObservationRegistrar* registrar_;
  std::string_view name_;
  T value_;
  uint64_t version_ = 0;
};

}  // namespace platform::observation

#endif  // PLATFORM_OBSERVATION_OBSERVED_H_
