// One HTTP/1.1 GET of a check over the module's own DNS client and TCP
// helpers; only the status line of the answer is read.
#ifndef CORE_SDT_SRC_CHECKIMPL_HTTPQUERY_H_
#define CORE_SDT_SRC_CHECKIMPL_HTTPQUERY_H_

#include <cstdint>
#include <string>

namespace core::sdt {

// The exact bytes of the request for |host| and |path|.
std::string BuildHttpCheckRequest(const std::string& host, const std::string& path);

// GETs |url| ("http://" only) within |timeout_ms| (below 1: 5000). 0 or 1 when
// the receive ended without error (|status_code| then holds the answer's
// status, 0 without a readable status line); negative on failure, with a
// short description appended to |errmsg|.
int SendHttpQuery(const std::string& url, int& status_code, std::string& errmsg, int timeout_ms);

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_CHECKIMPL_HTTPQUERY_H_
