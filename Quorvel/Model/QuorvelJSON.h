// The JSON rules every content decoder follows: what cannot be read counts as
// an empty object, a value of the wrong kind as a missing key, and nothing
// throws; output is compact UTF-8.
#ifndef QUORVEL_MODEL_QUORVELJSON_H_
#define QUORVEL_MODEL_QUORVELJSON_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class QuorvelJSON {
 public:
  using Object = nlohmann::json;

  // The object in |text|; an empty object when it is absent, not JSON (or not
  // UTF-8) or not an object.
  static Object objectFromText(const std::optional<std::string>& text);
  // Like objectFromText; when that gives no keys at all and the bytes are
  // present, they are also read as the Base64 text (unknown characters
  // skipped) of a JSON object.
  static Object objectFromBytesOrBase64(const std::optional<std::string>& bytes);

  // The value under |key| when it has the asked kind.
  static std::optional<std::string> string(const Object& o, const char* key);
  // A JSON number as a 64-bit integer, a fraction cut off and out-of-range
  // values held at the limits.
  static std::optional<int64_t> integer(const Object& o, const char* key);
  static int64_t integerOr(const Object& o, const char* key, int64_t fallback = 0) {
    return integer(o, key).value_or(fallback);
  }
  // A number value as a 64-bit integer by the same rule.
  static int64_t asInteger(const Object& number);
  static std::optional<double> number(const Object& o, const char* key);
  static std::optional<bool> boolean(const Object& o, const char* key);
  // An array whose every element is a string; absent otherwise.
  static std::optional<std::vector<std::string>> stringArray(const Object& o, const char* key);
  // A number, or a boolean read as 1 or 0, as a 64-bit float.
  static std::optional<double> numberOrBoolean(const Object& o, const char* key);
  // A number, or a boolean read as 1 or 0, as a 64-bit integer.
  static std::optional<int64_t> integerOrBoolean(const Object& o, const char* key);
  static const Object* object(const Object& o, const char* key);

  // Compact text; absent when a text in |value| is not valid UTF-8.
  static std::optional<std::string> dump(const Object& value);

  // Standard Base64 decoding that skips characters outside the alphabet;
  // absent when what is left is not whole Base64.
  static std::optional<std::string> base64DecodeIgnoringUnknown(const std::string& text);
  // Standard Base64 with its padding and nothing else: any other character,
  // a line break included, makes it absent.
  static std::optional<std::string> base64DecodeStrict(const std::string& text);
};

#endif  // QUORVEL_MODEL_QUORVELJSON_H_
