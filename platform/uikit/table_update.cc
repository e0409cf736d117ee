/*
 * Collects the row and section changes of one batch, then works out what they mean for the table.
 * Changes are first recorded in sets, then check compares them with the counts on both sides, and
 * only after that may old positions be mapped to new ones. Deletions and reloads are given in
 * positions before the update, insertions in positions after it. Mapping goes through newSection
 * first, then shifts the row within its section.
 */
#include "platform/uikit/table_update.h"

namespace platform::uikit {

// Sets drop duplicates, so naming a row twice counts once in the arithmetic of check. Nothing is
// validated at this point, because the counts are not known yet.
void TableUpdate::insertRows(const std::vector<NSIndexPath>& rows) {
  inserted_.insert(rows.begin(), rows.end());
}
void TableUpdate::deleteRows(const std::vector<NSIndexPath>& rows) {
  deleted_.insert(rows.begin(), rows.end());
}
void TableUpdate::reloadRows(const std::vector<NSIndexPath>& rows) {
  reloaded_.insert(rows.begin(), rows.end());
}
void TableUpdate::insertSections(const std::vector<int>& s) {
  inserted_sections_.insert(s.begin(), s.end());
}
void TableUpdate::deleteSections(const std::vector<int>& s) {
  deleted_sections_.insert(s.begin(), s.end());
}
void TableUpdate::reloadSections(const std::vector<int>& s) {
  reloaded_sections_.insert(s.begin(), s.end());
}

bool TableUpdate::empty() const {
  return inserted_.empty() && deleted_.empty() && reloaded_.empty() && inserted_sections_.empty() &&
         deleted_sections_.empty() && reloaded_sections_.empty();
}

// Gives none for a section that is deleted or was never there. A reloaded section still gets a
// place, so callers that treat it as new must test for that themselves.
std::optional<int> TableUpdate::newSection(int old, int before_count) const {
  if (old < 0 || old >= before_count || deleted_sections_.count(old) > 0) return std::nullopt;
  int index = old;
  // Deletions close gaps first, then insertions open them in ascending order, each compared with
  // the index as already shifted. With old 2, deleted {0} and inserted {0, 2}, the index goes 2,
  // 1, then 2 and 3.
  for (int d : deleted_sections_) {
    if (d < old) --index;
  }
  // Inserted sections are places in the table after the update.
  for (int s : inserted_sections_) {
    if (s <= index) ++index;
  }
  return index;
}

// The order of the tests matters: section ranges and the section total come first, since the row
// tests index before and after by section.
std::optional<std::string> TableUpdate::check(const std::vector<int>& before,
                                              const std::vector<int>& after) const {
  const int old_sections = int(before.size());
  const int new_sections = int(after.size());
  for (int s : deleted_sections_) {
    if (s < 0 || s >= old_sections) {
      return "Invalid update: attempt to delete section " + std::to_string(s) +
             ", but there are only " + std::to_string(old_sections) + " sections before the update";
    }
  }
  for (int s : reloaded_sections_) {
    if (s < 0 || s >= old_sections) {
      return "Invalid update: attempt to reload section " + std::to_string(s) +
             ", but there are only " + std::to_string(old_sections) + " sections before the update";
    }
  }
  for (int s : inserted_sections_) {
    if (s < 0 || s >= new_sections) {
      return "Invalid update: attempt to insert section " + std::to_string(s) +
             ", but there are only " + std::to_string(new_sections) + " sections after the update";
    }
  }
  const int expected =
      old_sections - int(deleted_sections_.size()) + int(inserted_sections_.size());
  if (expected != new_sections) {
    return "Invalid update: invalid number of sections. The number of sections contained in the "
           "table view after the update (" +
           std::to_string(new_sections) +
           ") must be equal to the number of sections contained in the table view before the "
           "update (" +
           std::to_string(old_sections) +
           "), plus or minus the number of sections "
           "inserted or deleted (" +
           std::to_string(inserted_sections_.size()) + " inserted, " +
           std::to_string(deleted_sections_.size()) + " deleted).";
  }
  for (const auto& ip : deleted_) {
    // The section bounds stand before the array access, so short-circuiting keeps a bad section
    // from indexing past the vector.
    if (ip.section < 0 || ip.section >= old_sections || ip.row < 0 ||
        ip.row >= before[size_t(ip.section)]) {
      return "Invalid update: attempt to delete row " + ip.description() +
             ", which does not exist before the update";
    }
  }
  for (const auto& ip : reloaded_) {
    if (ip.section < 0 || ip.section >= old_sections || ip.row < 0 ||
        ip.row >= before[size_t(ip.section)]) {
      return "Invalid update: attempt to reload row " + ip.description() +
             ", which does not exist before the update";
    }
    if (deleted_.count(ip) > 0) {
      return "Invalid update: attempt to delete and reload the same row " + ip.description();
    }
  }
  for (const auto& ip : inserted_) {
    if (ip.section < 0 || ip.section >= new_sections || ip.row < 0 ||
        ip.row >= after[size_t(ip.section)]) {
      return "Invalid update: attempt to insert row " + ip.description() +
             ", which does not exist after the update";
    }
  }
  for (int old = 0; old < old_sections; ++old) {
    std::optional<int> now = newSection(old, old_sections);
    // Deleted sections have no rows left to balance, and a reloaded section is rebuilt whole, so
    // its count may change freely.
    if (!now || reloaded_sections_.count(old) > 0) continue;
    int deleted = 0, inserted = 0;
    for (const auto& ip : deleted_) deleted += ip.section == old;
    for (const auto& ip : inserted_) inserted += ip.section == *now;
    // Deleted rows are counted by the old section number and inserted ones by the new. A section
    // of 5 rows with 2 deleted and 1 inserted must now hold 4.
    const int want = before[size_t(old)] - deleted + inserted;
    if (want != after[size_t(*now)]) {
      return "Invalid update: invalid number of rows in section " + std::to_string(*now) +
             ". The number of rows contained in an existing section after the update (" +
             std::to_string(after[size_t(*now)]) +
             ") must be equal to the number of rows contained in that section before the update (" +
             std::to_string(before[size_t(old)]) +
             "), plus or minus the number of rows inserted or deleted from that section (" +
             std::to_string(inserted) + " inserted, " + std::to_string(deleted) + " deleted).";
    }
  }
  return std::nullopt;
}

// Uses before only for its number of sections; the row itself is not compared with a count, so old
// must name an existing row.
std::optional<NSIndexPath> TableUpdate::newIndexPath(const NSIndexPath& old,
                                                     const std::vector<int>& before) const {
  std::optional<int> section = newSection(old.section, int(before.size()));
  if (!section || reloaded_sections_.count(old.section) > 0) return std::nullopt;
  if (deleted_.count(old) > 0 || reloaded_.count(old) > 0) return std::nullopt;
  int row = old.row;
  for (const auto& ip : deleted_) {
    if (ip.section == old.section && ip.row < old.row) --row;
  }
  // Needs inserted_ sorted by ascending row within a section. Row 4 with rows 1 and 2 deleted
  // falls to 2, and an insertion at row 0 then moves it to 3.
  for (const auto& ip : inserted_) {
    if (ip.section == *section && ip.row <= row) ++row;
  }
  return NSIndexPath{*section, row};
}

std::set<NSIndexPath> TableUpdate::freshRows(const std::vector<int>& before) const {
  std::set<NSIndexPath> out = inserted_;
  for (const auto& ip : reloaded_) {
    // newIndexPath gives none for a reloaded row, so its place is asked of a copy in which just
    // this row is not reloaded. The other changes stay in the copy and still shift it.
    TableUpdate without_reload = *this;
    without_reload.reloaded_.erase(ip);
    if (auto now = without_reload.newIndexPath(ip, before)) out.insert(*now);
  }
  return out;
}

}  // namespace platform::uikit
