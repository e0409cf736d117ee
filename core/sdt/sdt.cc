/*
 * Returns the diagnosis records to their starting values.
 */
#include "core/sdt/sdt.h"

namespace core::sdt {

// The constructor relies on this: the number fields have no initializers, so a new one must be set
// here too.
void CheckResult::Reset() {
  run_id = 0;
  type = kTypeNone;
  error_code = 0;
  network_type = 0;
  ip.clear();
  port = 0;
  connection_time_ms = 0;
  rtt_ms = 0;
  rtt.clear();
  url.clear();
  status_code = 0;
  check_count = 0;
  loss_rate.clear();
  domain_name.clear();
  dns.clear();
  ip1.clear();
  ip2.clear();
}

void CheckRequest::Reset() {
  run_id_ = 0;
  longlink_targets_.clear();
  shortlink_targets_.clear();
  mode_ = 1;
  check_status_ = 0;
  total_timeout_ = 0;
  http_check_path_.clear();
  tcp_keepalive_ = true;
  results_.clear();
}

}  // namespace core::sdt
