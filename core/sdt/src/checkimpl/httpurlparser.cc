#include "core/sdt/src/checkimpl/httpurlparser.h"

#include <strings.h>

#include <cctype>

#include "core/comm/strutil.h"
#include "core/log/qlogger.h"

namespace core::sdt {
namespace {

constexpr char kHttpurlparserTag[] = "core::sdt";
constexpr char kScheme[] = "http://";
constexpr size_t kSchemeLength = 7;

}  // namespace

HttpUrlParser::HttpUrlParser(const std::string& url) : url_(url) {
  strutil::TrimSpace(url_);
  ok_ = Parse();
}

bool HttpUrlParser::Parse() {
  if (url_.empty()) {
    qwarn(kHttpurlparserTag) << "url_ is empty.";
    return false;
  }
  // The scheme matches in any case, and something has to follow it.
  bool at_start = url_.size() >= kSchemeLength && strncasecmp(url_.c_str(), kScheme, 7) == 0;
  if (!at_start || url_.size() <= kSchemeLength) {
    qwarn(kHttpurlparserTag).TSF("schema_start=%_, url_=%_", at_start ? kSchemeLength : 0, url_);
    return false;
  }
  size_t slash = url_.find('/', kSchemeLength + 1);
  std::string authority = url_.substr(
      kSchemeLength, slash == std::string::npos ? std::string::npos : slash - kSchemeLength);
  strutil::TrimSpace(authority);
  size_t at = authority.find('@');
  size_t host_start = at == std::string::npos ? 0 : at + 1;
  // Searching from the host on keeps a colon in 'user:pw@h' from being taken for the port mark.
  size_t colon = authority.find(':', host_start);
  port_ = 80;
  bool port_ok = true;
  if (colon == std::string::npos) {
    host_ = authority.substr(host_start);
  } else {
    host_ = authority.substr(host_start, colon - host_start);
    std::string digits = authority.substr(colon + 1);
    if (!digits.empty()) {
      // A port past 16 bits is refused, not cut down to another port.
      unsigned long value = 0;
      for (char c : digits) {
        // Stops at the first non-digit, so '80x' gives 80. The limit is tested before each
        // multiplication, so value never exceeds 655359 and cannot overflow, however many digits
        // follow.
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > 65535) break;
        value = value * 10 + static_cast<unsigned long>(c - '0');
      }
      if (value > 65535) {
        qwarn(kHttpurlparserTag).TSF("invalid port, url_=%_", url_);
        port_ok = false;
      } else if (value != 0) {
        port_ = static_cast<uint16_t>(value);
      }
    }
  }
  strutil::TrimSpace(host_);
  if (slash == std::string::npos || slash >= url_.size()) {
    path_.assign(1, '/');
  } else {
    path_.assign(url_, slash, std::string::npos);
  }
  return !host_.empty() && port_ok;
}

}  // namespace core::sdt
