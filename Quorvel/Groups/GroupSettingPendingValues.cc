/*
 * Lays locally changed group settings over a group record until the record catches up. record
 * stores the new value with the text the field had before; apply writes it into a record handed to
 * it and drops entries that are confirmed, overtaken by another value or expired.
 */
#include "Quorvel/Groups/GroupSettingPendingValues.h"

#include <charconv>
#include <vector>

namespace {

// A decimal integer with an optional sign, digits only, in 64 bits.
std::optional<int64_t> ParseInteger(const std::string& text) {
  size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // Rejects an empty text and a lone sign.
  if (start >= text.size()) return std::nullopt;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  int64_t value = 0;
  // std::from_chars accepts a minus but no plus, so only the plus is skipped. A number beyond 64
  // bits fails below.
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int64_t* IntegerField(QuorvelGroupInfo& info, int32_t type) {
  switch (type) {
    case GroupSettingPendingValues::kMuteAll:
      return &info.mute;
    case GroupSettingPendingValues::kJoinRule:
      return &info.joinType;
    case GroupSettingPendingValues::kPrivateChat:
      return &info.privateChat;
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<std::string> GroupSettingPendingValues::fieldText(const QuorvelGroupInfo& info,
                                                                int32_t type) {
  if (type == kName) return info.name;
  // IntegerField needs a mutable record, hence the copy.
  QuorvelGroupInfo copy = info;
  int64_t* field = IntegerField(copy, type);
  return field ? std::optional(std::to_string(*field)) : std::nullopt;
}

void GroupSettingPendingValues::record(int32_t type, std::string value,
                                       const QuorvelGroupInfo* record,
                                       platform::dispatch::TimePoint now) {
  // A second change of the same type replaces value, earlier text and time together.
  entries_.insert_or_assign(
      type, Entry{std::move(value), record ? fieldText(*record, type) : std::nullopt, now});
}

void GroupSettingPendingValues::apply(QuorvelGroupInfo& info, platform::dispatch::TimePoint now) {
  const auto expiry = platform::dispatch::Seconds(kExpirySeconds);
  std::vector<int32_t> settled;
  for (const auto& [type, entry] : entries_) {
    if (type != kName && IntegerField(info, type) == nullptr) continue;
    const std::optional<std::string> shown = fieldText(info, type);
    // With "0" before and "1" wanted, a record showing 0 is overlaid with 1, while one showing 1
    // or 2 ends the entry. Pass a fresh record each time: one already overlaid looks confirmed.
    bool keep = now - entry.at < expiry && shown == entry.before;
    if (type == kName) {
      if (shown == entry.value) keep = false;
      if (keep) info.name = entry.value;
    } else {
      const std::optional<int64_t> number = ParseInteger(entry.value);
      if (!number || *IntegerField(info, type) == *number) keep = false;
      if (keep) *IntegerField(info, type) = *number;
    }
    if (!keep) settled.push_back(type);
  }
  // Erasing inside the loop would invalidate its iterator.
  for (int32_t type : settled) entries_.erase(type);
}
