// The row changes of one batch update of a table, checked against the row
// counts before and after: every section that stays must hold its old rows,
// less those deleted, plus those inserted; every deleted or reloaded row must
// have existed, every inserted one must exist afterwards. Check gives the
// first inconsistency as a diagnostic, else maps old rows to new ones.
#ifndef PLATFORM_UIKIT_TABLE_UPDATE_H_
#define PLATFORM_UIKIT_TABLE_UPDATE_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/index_path.h"

namespace platform::uikit {

class TableUpdate {
 public:
  void insertRows(const std::vector<NSIndexPath>& rows);
  void deleteRows(const std::vector<NSIndexPath>& rows);
  void reloadRows(const std::vector<NSIndexPath>& rows);
  void insertSections(const std::vector<int>& sections);
  void deleteSections(const std::vector<int>& sections);
  void reloadSections(const std::vector<int>& sections);
  bool empty() const;

  // Null when consistent, else what is wrong.
  std::optional<std::string> check(const std::vector<int>& before,
                                   const std::vector<int>& after) const;
  // Where an old row is after the update; none when deleted or reloaded
  // (reloaded rows are new cells at the same place). Only after a passing check.
  std::optional<NSIndexPath> newIndexPath(const NSIndexPath& old,
                                          const std::vector<int>& before) const;
  // Rows to make cells for anew: inserted ones and reloaded ones, at their
  // places after the update.
  std::set<NSIndexPath> freshRows(const std::vector<int>& before) const;

 private:
  std::optional<int> newSection(int old, int before_count) const;

  std::set<NSIndexPath> inserted_;
  std::set<NSIndexPath> deleted_;
  std::set<NSIndexPath> reloaded_;
  std::set<int> inserted_sections_;
  std::set<int> deleted_sections_;
  std::set<int> reloaded_sections_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TABLE_UPDATE_H_
