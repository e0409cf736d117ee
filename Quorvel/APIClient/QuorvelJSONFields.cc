/*
 * Reads typed values out of parsed JSON and throws QuorvelDecodeError when a value does not fit.
 * Each field reader looks its key up through required() or present(), passes the value to asInt,
 * asBool or asString for the type check, and hands over keyText so that the error names the key.
 * The URL readers run the string readers first and then test the text with QuorvelURLIsValid.
 */
#include "Quorvel/APIClient/QuorvelJSONFields.h"

#include <cmath>

#include "Quorvel/APIClient/QuorvelURL.h"

namespace quorvel_json {
namespace {

// Returns a pointer into the object, so it holds only while the object lives unchanged. A value
// that is not an object finds no key, so it looks here like an object without fields; expectObject
// tells the two apart.
const json* present(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

const json& required(const json& object, const char* key) {
  const json* value = present(object, key);
  if (value == nullptr) throw QuorvelDecodeError(std::string("key \"") + key + "\" is missing");
  return *value;
}

std::string keyText(const char* key) { return std::string("key \"") + key + "\""; }

}  // namespace

void expectObject(const json& value, const std::string& what) {
  if (!value.is_object()) throw QuorvelDecodeError(what + " is not an object");
}

int64_t asInt(const json& value, const std::string& what) {
  if (value.is_number_integer()) {
    // nlohmann::json counts unsigned numbers as integers too, and converting 9223372036854775808
    // to int64_t would turn it negative, so it is refused first.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      throw QuorvelDecodeError(what + " is out of range");
    }
    return value.get<int64_t>();
  }
  if (value.is_number_float()) {
    double number = value.get<double>();
    // A whole number written with a fraction part ("3.0") is still that number.
    if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2e18 &&
        number <= 9.2e18) {
      // The bounds lie inside the int64_t range, which keeps this cast defined: "3.0" gives 3,
      // while 2.5 or 1e19 goes on to the error below.
      return static_cast<int64_t>(number);
    }
    throw QuorvelDecodeError(what + " is not a whole number");
  }
  throw QuorvelDecodeError(what + " is not a number");
}

bool asBool(const json& value, const std::string& what) {
  if (!value.is_boolean()) throw QuorvelDecodeError(what + " is not a boolean");
  return value.get<bool>();
}

std::string asString(const json& value, const std::string& what) {
  if (!value.is_string()) throw QuorvelDecodeError(what + " is not a string");
  return value.get<std::string>();
}

std::string requireString(const json& object, const char* key) {
  return asString(required(object, key), keyText(key));
}

std::optional<std::string> optionalString(const json& object, const char* key) {
  const json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  return asString(*value, keyText(key));
}

int64_t requireInt(const json& object, const char* key) {
  return asInt(required(object, key), keyText(key));
}

std::optional<int64_t> optionalInt(const json& object, const char* key) {
  const json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  return asInt(*value, keyText(key));
}

bool requireBool(const json& object, const char* key) {
  return asBool(required(object, key), keyText(key));
}

std::optional<bool> optionalBool(const json& object, const char* key) {
  const json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  return asBool(*value, keyText(key));
}

std::string requireURL(const json& object, const char* key) {
  std::string text = requireString(object, key);
  if (!QuorvelURLIsValid(text)) throw QuorvelDecodeError(keyText(key) + " is not a URL");
  return text;
}

std::optional<std::string> optionalURL(const json& object, const char* key) {
  std::optional<std::string> text = optionalString(object, key);
  if (text && !QuorvelURLIsValid(*text)) throw QuorvelDecodeError(keyText(key) + " is not a URL");
  return text;
}

}  // namespace quorvel_json
