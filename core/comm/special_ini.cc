/*
 * Turns any text into a fixed-length section name by hashing it, then leaves the section handling
 * to the INI base class.
 */
#include "core/comm/special_ini.h"

#include "core/comm/md5.h"
#include "core/log/qlogger.h"

std::string SpecialINI::SectionName(const std::string& text) {
  unsigned char digest[16];
  char hex[32];
  MD5Digest(text.data(), text.size(), digest);
  MD5ToHex(digest, hex);
  // The length is explicit because hex holds exactly 32 digits (16 bytes, two each) and no
  // terminator.
  return std::string(hex, sizeof(hex));
}

bool SpecialINI::Select(const std::string& text) {
  std::string section = SectionName(text);
  if (section.empty()) {
    qerror("core::comm").TSF("section:%0, sig:%1, des:%2", text, section, FileName());
  }
  return INI::Select(section);
}

bool SpecialINI::Create(const std::string& text) {
  if (!INI::Create(SectionName(text))) return false;
  Set("name", text);
  return true;
}
