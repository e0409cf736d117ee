// Quiet hours: a daily span of minutes after local midnight in which
// notifications stay silent.
#ifndef QUORVEL_APPSHELL_QUORVELQUIETHOURS_H_
#define QUORVEL_APPSHELL_QUORVELQUIETHOURS_H_

#include <cstdint>

struct QuorvelQuietHours {
  bool enabled = false;
  int64_t startMinutes = 1320;
  int64_t endMinutes = 480;
  bool operator==(const QuorvelQuietHours&) const = default;
};

#endif  // QUORVEL_APPSHELL_QUORVELQUIETHOURS_H_
