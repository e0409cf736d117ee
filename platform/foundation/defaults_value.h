// One value kept in the user defaults: a Boolean, an integer, a real number,
// a text, a data object (bytes), an array or a dictionary of such values. The
// kinds never mix: true is not 1, a text is not data.
#ifndef PLATFORM_FOUNDATION_DEFAULTS_VALUE_H_
#define PLATFORM_FOUNDATION_DEFAULTS_VALUE_H_

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform::foundation {

class DefaultsValue {
 public:
  enum class Kind { kBool, kInteger, kReal, kString, kData, kArray, kDictionary };
  using Array = std::vector<DefaultsValue>;
  using Dictionary = std::map<std::string, DefaultsValue>;
  struct Data {
    std::string bytes;
    bool operator==(const Data&) const = default;
  };

  DefaultsValue() : value_(false) {}
  DefaultsValue(bool value) : value_(value) {}                      // NOLINT: implicit on purpose
  DefaultsValue(int value) : value_(int64_t{value}) {}              // NOLINT
  DefaultsValue(int64_t value) : value_(value) {}                   // NOLINT
  DefaultsValue(double value) : value_(value) {}                    // NOLINT
  DefaultsValue(std::string value) : value_(std::move(value)) {}    // NOLINT
  DefaultsValue(const char* value) : value_(std::string(value)) {}  // NOLINT
  DefaultsValue(Data value) : value_(std::move(value)) {}           // NOLINT
  DefaultsValue(Array value) : value_(std::move(value)) {}          // NOLINT
  DefaultsValue(Dictionary value) : value_(std::move(value)) {}     // NOLINT
  static DefaultsValue FromBytes(std::string bytes) { return Data{std::move(bytes)}; }

  Kind kind() const { return static_cast<Kind>(value_.index()); }

  // Null when the value is of another kind.
  const bool* asBool() const { return std::get_if<bool>(&value_); }
  const int64_t* asInteger() const { return std::get_if<int64_t>(&value_); }
  const double* asReal() const { return std::get_if<double>(&value_); }
  const std::string* asString() const { return std::get_if<std::string>(&value_); }
  const std::string* asData() const {
    const Data* data = std::get_if<Data>(&value_);
    return data != nullptr ? &data->bytes : nullptr;
  }
  const Array* asArray() const { return std::get_if<Array>(&value_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value_); }

  bool operator==(const DefaultsValue& other) const { return value_ == other.value_; }

 private:
  std::variant<bool, int64_t, double, std::string, Data, Array, Dictionary> value_;
};

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_DEFAULTS_VALUE_H_
