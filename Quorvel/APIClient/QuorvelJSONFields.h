// Strict readers of the App API's JSON fields. Required means present and not
// null; optional means an absent key and null both give none. A value of
// another JSON type fails in either case, as does a fraction where an integer
// is expected. Failures throw QuorvelDecodeError naming the key; the client
// catches it where it decodes.
#ifndef QUORVEL_APICLIENT_QUORVELJSONFIELDS_H_
#define QUORVEL_APICLIENT_QUORVELJSONFIELDS_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

class QuorvelDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace quorvel_json {

using nlohmann::json;

void expectObject(const json& value, const std::string& what);

std::string requireString(const json& object, const char* key);
std::optional<std::string> optionalString(const json& object, const char* key);
int64_t requireInt(const json& object, const char* key);
std::optional<int64_t> optionalInt(const json& object, const char* key);
bool requireBool(const json& object, const char* key);
std::optional<bool> optionalBool(const json& object, const char* key);
// A text that the URL rules accept (QuorvelURL.h).
std::string requireURL(const json& object, const char* key);
std::optional<std::string> optionalURL(const json& object, const char* key);
// The value itself, not a field of an object.
int64_t asInt(const json& value, const std::string& what);
bool asBool(const json& value, const std::string& what);
std::string asString(const json& value, const std::string& what);

}  // namespace quorvel_json

#endif  // QUORVEL_APICLIENT_QUORVELJSONFIELDS_H_
