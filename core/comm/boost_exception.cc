// Boost calls these instead of throwing (the core builds with BOOST_NO_EXCEPTIONS):
// the failure becomes a fatal log line, and since Boost requires the hook never
// to return, the process then aborts.
#include <stdlib.h>

#include <boost/throw_exception.hpp>
#include <exception>

#include "core/log/qlogger.h"

namespace {
[[noreturn]] void ReportAndAbort(const std::exception& e) {
  if (qlogger_IsLevelEnabled(kLevelFatal)) {
    QLogger(kLevelFatal, "core::comm", "core/comm/boost_exception", "throw_exception", 30)
        .TSF("boost exception:%_", e.what());
  }
  abort();
}
}  // namespace

namespace boost {
void throw_exception(const std::exception& e) { ReportAndAbort(e); }
void throw_exception(const std::exception& e, const boost::source_location&) { ReportAndAbort(e); }
}  // namespace boost
