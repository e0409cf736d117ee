/*
 * Turns payload bytes into JSON objects and reads typed values out of them, keeping no state
 * between calls. A decoder gets an object from objectFromText or objectFromBytesOrBase64, then
 * asks for values by key. Each keyed reader checks the kind before converting, so a wrong kind
 * comes back as absent. The whole-number readers share ToInt64, and base64DecodeStrict only checks
 * its text before handing it to base64DecodeIgnoringUnknown.
 */
#include "Quorvel/Model/QuorvelJSON.h"

#include <cmath>
#include <limits>

namespace {

int64_t ToInt64(const nlohmann::json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                             : int64_t(u);
  }
  double d = std::trunc(v.get<double>());
  // Casting a double outside the int64_t range is undefined, so both ends are caught first: 1e300
  // gives the maximum. NaN fails the first comparison and gives the minimum.
  if (!(d > -9.2233720368547758e18)) return std::numeric_limits<int64_t>::min();
  if (!(d < 9.2233720368547758e18)) return std::numeric_limits<int64_t>::max();
  return int64_t(d);
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

QuorvelJSON::Object QuorvelJSON::objectFromText(const std::optional<std::string>& text) {
  // Most contents carry no bytes at all: nothing to parse.
  if (!text || text->empty()) return Object::object();
  // With exceptions off, a failed parse yields a discarded value, which is not an object, so
  // broken text and a top-level array both end as the empty object.
  Object parsed = Object::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return Object::object();
  return parsed;
}

QuorvelJSON::Object QuorvelJSON::objectFromBytesOrBase64(const std::optional<std::string>& bytes) {
  Object o = objectFromText(bytes);
  // A literal {} also goes through the Base64 pass: both braces are skipped, nothing is left to
  // parse, and the result is still empty.
  if (!o.empty() || !bytes) return o;
  return objectFromText(base64DecodeIgnoringUnknown(*bytes));
}

std::optional<std::string> QuorvelJSON::string(const Object& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> QuorvelJSON::integer(const Object& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return ToInt64(*it);
}

// The caller must pass a number; unlike the keyed readers, this one does not check the kind.
int64_t QuorvelJSON::asInteger(const Object& number) { return ToInt64(number); }

std::optional<double> QuorvelJSON::number(const Object& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<double> QuorvelJSON::numberOrBoolean(const Object& o, const char* key) {
  auto it = o.find(key);
  if (it != o.end() && it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
  return number(o, key);
}

std::optional<bool> QuorvelJSON::boolean(const Object& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::vector<std::string>> QuorvelJSON::stringArray(const Object& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : *it) {
    // One element of another kind rejects the whole array, while an empty array gives an empty
    // vector.
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::optional<int64_t> QuorvelJSON::integerOrBoolean(const Object& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (!it->is_number()) return std::nullopt;
  return ToInt64(*it);
}

const QuorvelJSON::Object* QuorvelJSON::object(const Object& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_object()) return nullptr;
  // Points into |o|, so it is valid only while |o| lives and is not changed.
  return &*it;
}

std::optional<std::string> QuorvelJSON::dump(const Object& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> QuorvelJSON::base64DecodeIgnoringUnknown(const std::string& text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0, padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = Base64Value(c);
    if (v < 0) continue;
    if (padding) return std::nullopt;  // data after the padding
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    ++symbols;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((acc >> bits) & 0xFF));
    }
  }
  // Symbols and padding must fill groups of four, so "QUI" without its '=' is refused.
  if ((symbols + padding) % 4 != 0 || padding > 2 || symbols % 4 == 1) return std::nullopt;
  return out;
}

std::optional<std::string> QuorvelJSON::base64DecodeStrict(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding only at the end: one or two characters.
      if (i + 2 < text.size() || (i + 1 < text.size() && text[i + 1] != '=')) return std::nullopt;
    } else if (Base64Value(c) < 0) {
      return std::nullopt;
    }
  }
  return base64DecodeIgnoringUnknown(text);
}
