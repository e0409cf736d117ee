/*
 * Hashes an appointment over the same six fields its equality compares.
 */
#include "Quorvel/Model/QuorvelSchedule.h"

#include "Quorvel/Model/QuorvelRecordHash.h"

std::size_t std::hash<QuorvelSchedule>::operator()(const QuorvelSchedule& s) const {
  return quorvel_hash::fields(s.id, s.title, s.startAt, s.endAt, s.location, s.note);
}
