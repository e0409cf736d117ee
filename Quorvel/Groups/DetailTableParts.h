// What the channel and chatroom detail screens share around their tables:
// the table itself below the safe area, the card look of their headers, the
// caption above a section and the header card fitted to the table's width.
#ifndef QUORVEL_GROUPS_DETAILTABLEPARTS_H_
#define QUORVEL_GROUPS_DETAILTABLEPARTS_H_

#include <memory>
#include <string>

#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

// Sets |table| up as a detail screen's: page background, no scroll
// indicator, |topInset| above and 20 below its content, |header| as its
// header, the detail card cell registered, the screen as its source and
// delegate; and pins it below |root|'s safe area.
void InstallDetailTable(const std::shared_ptr<platform::uikit::UITableView>& table,
                        platform::uikit::UIView& root,
                        const std::shared_ptr<platform::uikit::UIView>& header, double topInset,
                        std::weak_ptr<platform::uikit::UITableViewDataSource> source,
                        std::weak_ptr<platform::uikit::UITableViewDelegate> delegate);

// A card: the card colour, |radius| round, a one-pixel border.
void ApplyDetailCardLook(platform::uikit::UIView& card, double radius);

// A plain view holding |caption| 20 in from either side, 6 above its bottom.
std::shared_ptr<platform::uikit::UIView> MakeDetailSectionHeader(const std::string& caption);

// Fits |header| to the table's width; the table takes it again only when
// its fitted size changed. Nothing while the table has no width.
void FitDetailTableHeader(platform::uikit::UITableView& table,
                          const std::shared_ptr<platform::uikit::UIView>& header);

#endif  // QUORVEL_GROUPS_DETAILTABLEPARTS_H_
