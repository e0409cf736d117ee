/*
 * Keeps settings as a map from section to key to text, and converts that map to and from lines.
 * The Set overloads turn a value into text and end in the string one, which checks names, length
 * and line breaks before it touches the map. The typed Get overloads go through Find and parse the
 * stored text anew on every call, falling back to the default. Parse applies the same name and
 * length rules as Set, so a pair that Set accepts survives Save and a later read. Changes stay in
 * memory until Save; there is no lock.
 */
#include "core/comm/ini.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include <limits>

#include "core/log/qlogger.h"

namespace {

// Exclusive limit on key plus value, the "=" not counted. Set and Parse both apply it: a one-byte
// key can take a value of 4094 bytes, not 4095.
constexpr size_t kMaxKeyValueLength = 4096;

// The ranges are spelled out, so the locale has no say and bytes from 0x80 up are refused. "=",
// brackets and line breaks are refused too, as they would change how a written line is read.
bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ' ';
}

bool ValidName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!IsNameByte(c)) return false;
  }
  return true;
}

// strtoll/strtoull with automatic base; false when no digit was read.
bool ParseSigned(const std::string& text, int64_t& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // The library sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier call would reject a good number.
  errno = 0;
  long long v = strtoll(begin, &end, 0);
  // Text after the digits is accepted: "12abc" gives 12.
  if (end == begin || errno == ERANGE) return false;
  out = v;
  return true;
}

// strtoull takes a minus sign and wraps around without ERANGE: "-42" gives 18446744073709551574.
// The uint32_t Get then finds that above its range and answers the default.
bool ParseUnsigned(const std::string& text, uint64_t& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(begin, &end, 0);
  if (end == begin || errno == ERANGE) return false;
  out = v;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) out.append(buffer, n);
  // fread gives 0 at the end of the file and on an error alike; ferror tells them apart and must
  // be asked before fclose. After an error |out| may hold part of the file.
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

}  // namespace

INI::INI(const std::string& file_name, bool parse) : file_name_(file_name) {
  if (!parse) return;
  std::string text;
  if (ReadWholeFile(file_name_, text)) Parse(text);
}

// Reports a refused name to the log. Parse calls ValidName directly instead, so malformed lines in
// a file raise no assertion.
bool INI::VerifyName(const std::string& name) {
  if (ValidName(name)) return true;
  QASSERT_TEXT2("false", "---%s---", name.c_str());
  return false;
}

bool INI::Select(const std::string& section) {
  if (!VerifyName(section)) return false;
  if (sections_.find(section) == sections_.end()) return false;
  current_section_ = section;
  return true;
}

bool INI::Create(const std::string& section) {
  if (!VerifyName(section)) return false;
  // try_emplace leaves the keys of an existing section alone, and the section becomes current
  // either way.
  bool added = sections_.try_emplace(section).second;
  current_section_ = section;
  return added;
}

bool INI::Delete(const std::string& section) {
  if (sections_.erase(section) == 0) return false;
  // With the name cleared, a later Set on the current section fails the name check instead of
  // bringing the deleted section back.
  if (current_section_ == section) current_section_.clear();
  return true;
}

bool INI::Set(const std::string& section, const std::string& key, const std::string& value) {
  if (!VerifyName(section) || !VerifyName(key)) return false;
  size_t length = key.size() + value.size();
  if (length >= kMaxKeyValueLength) {
    QASSERT_TEXT2("false", "%lu", static_cast<unsigned long>(length));
    return false;
  }
  // A line break inside a value would split it into lines of its own, which
  // the reader would take as other keys or sections.
  if (value.find('\n') != std::string::npos) {
    QASSERT_TEXT2("false", "line break in value of %s", key.c_str());
    return false;
  }
  // Adds the section when missing and replaces an earlier value. It comes after all the checks, so
  // a refused Set leaves the map as it was.
  sections_[section][key] = value;
  return true;
}

// Needed for string literals: without this overload a const char* would convert to bool rather
// than to std::string. Null is stored as empty text, which Get treats as missing.
bool INI::Set(const std::string& section, const std::string& key, const char* value) {
  return Set(section, key, std::string(value ? value : ""));
}

bool INI::Set(const std::string& section, const std::string& key, int64_t value) {
  return Set(section, key, std::to_string(value));
}

bool INI::Set(const std::string& section, const std::string& key, int32_t value) {
  return Set(section, key, std::to_string(value));
}

bool INI::Set(const std::string& section, const std::string& key, uint32_t value) {
  return Set(section, key, std::to_string(value));
}

bool INI::Set(const std::string& section, const std::string& key, bool value) {
  return Set(section, key, std::string(value ? "true" : "false"));
}

// The pointer leads into the map, so it holds only until that key or its section is changed or
// removed.
const std::string* INI::Find(const std::string& section, const std::string& key) {
  if (!VerifyName(section) || !VerifyName(key)) return nullptr;
  // Looking up a missing section leaves it behind empty; Save skips it.
  Keys& keys = sections_[section];
  auto it = keys.find(key);
  if (it == keys.end() || it->second.empty()) return nullptr;
  return &it->second;
}

std::string INI::Get(const std::string& section, const std::string& key, const std::string& def) {
  const std::string* value = Find(section, key);
  return value ? *value : def;
}

std::string INI::Get(const std::string& section, const std::string& key, const char* def) {
  return Get(section, key, std::string(def ? def : ""));
}

int64_t INI::Get(const std::string& section, const std::string& key, int64_t def) {
  const std::string* value = Find(section, key);
  int64_t parsed;
  if (!value || !ParseSigned(*value, parsed)) return def;
  return parsed;
}

int32_t INI::Get(const std::string& section, const std::string& key, int32_t def) {
  const std::string* value = Find(section, key);
  int64_t parsed;
  if (!value || !ParseSigned(*value, parsed)) return def;
  // Parsed at 64 bits first, then checked: "2147483648" gives the default here instead of wrapping
  // to a negative number.
  if (parsed < std::numeric_limits<int32_t>::min() ||
      parsed > std::numeric_limits<int32_t>::max()) {
    return def;
  }
  return static_cast<int32_t>(parsed);
}

uint32_t INI::Get(const std::string& section, const std::string& key, uint32_t def) {
  const std::string* value = Find(section, key);
  uint64_t parsed;
  if (!value || !ParseUnsigned(*value, parsed)) return def;
  if (parsed > std::numeric_limits<uint32_t>::max()) return def;
  return static_cast<uint32_t>(parsed);
}

bool INI::Get(const std::string& section, const std::string& key, bool def) {
  const std::string* value = Find(section, key);
  if (!value) return def;
  // Only the text before the first separator counts: "true;x" is read as "true" and "0.5" as "0".
  // Without a separator, npos makes substr take the whole value.
  std::string word = value->substr(0, value->find_first_of(" \t\n\r;:,.?"));
  if (word == "1" || strcasecmp(word.c_str(), "true") == 0) return true;
  if (word == "0" || strcasecmp(word.c_str(), "false") == 0) return false;
  return def;
}

std::string INI::Dump() const {
  std::string text;
  for (const auto& [name, keys] : sections_) {
    if (keys.empty()) continue;
    text += "[" + name + "]\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
  }
  return text;
}

void INI::Save(const std::string& file_name) {
  const std::string& path = file_name.empty() ? file_name_ : file_name;
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return;
  std::string text = Dump();
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

// Adds to what the map already holds; a key met again takes the later value.
void INI::Parse(const std::string& text) {
  // Only "[name]" and "key=value" lines ended by "\n" count; anything else,
  // an unterminated last line included, is taken as absent, and so are the
  // keys of a section whose header is malformed.
  const std::string* section = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.front() == '[') {
      // Cleared before the header is checked; otherwise the keys below a bad header would land in
      // the section above it.
      section = nullptr;
      if (line.size() < 2 || line.back() != ']') continue;
      std::string name = line.substr(1, line.size() - 2);
      if (!ValidName(name)) continue;
      // Points at the map's own copy of the name, which stays in place while other sections are
      // added, so it serves the lines that follow.
      section = &sections_.try_emplace(name).first->first;
      continue;
    }
    // The first "=" splits the line, so a value may contain more of them.
    size_t eq = line.find('=');
    if (!section || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    // The line's length less the "=" is key plus value, the sum that Set checks. A line that gets
    // here has an "=", so the subtraction cannot go below zero.
    if (!ValidName(key) || line.size() - 1 >= kMaxKeyValueLength) continue;
    sections_[*section][key] = line.substr(eq + 1);
  }
}
