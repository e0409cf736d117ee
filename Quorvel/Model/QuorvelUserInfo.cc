/*
 * Overwrites a whole user record, skipping null and itself.
 */
#include "Quorvel/Model/QuorvelUserInfo.h"

void QuorvelUserInfo::cloneFrom(const QuorvelUserInfo* other) {
  if (other && other != this) *this = *other;
}
