// Splits an "http://" URL into host, port and path (query and fragment kept).
#ifndef CORE_SDT_SRC_CHECKIMPL_HTTPURLPARSER_H_
#define CORE_SDT_SRC_CHECKIMPL_HTTPURLPARSER_H_

#include <cstdint>
#include <string>

namespace core::sdt {

class HttpUrlParser {
 public:
  // Trims |url| and parses it at once.
  explicit HttpUrlParser(const std::string& url);

  // True when a host was found and the port (if any) lies in 0..65535.
  bool Parse();
  bool ok() const { return ok_; }

  const std::string& url() const { return url_; }
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  const std::string& path() const { return path_; }

 private:
  std::string url_;
  std::string host_;
  uint16_t port_ = 80;
  std::string path_ = "/";
  bool ok_ = false;
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_CHECKIMPL_HTTPURLPARSER_H_
