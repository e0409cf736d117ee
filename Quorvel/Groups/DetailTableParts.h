// What the channel and chatroom detail screens share around their tables:
// the caption above a section and the header card fitted to the table's
// width.
#ifndef QUORVEL_GROUPS_DETAILTABLEPARTS_H_
#define QUORVEL_GROUPS_DETAILTABLEPARTS_H_

#include <memory>
#include <string>

#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

// A plain view holding |caption| 20 in from either side, 6 above its bottom.
std::shared_ptr<platform::uikit::UIView> MakeDetailSectionHeader(const std::string& caption);

// Fits |header| to the table's width; the table takes it again only when
// its fitted size changed. Nothing while the table has no width.
void FitDetailTableHeader(platform::uikit::UITableView& table,
                          const std::shared_ptr<platform::uikit::UIView>& header);

#endif  // QUORVEL_GROUPS_DETAILTABLEPARTS_H_
