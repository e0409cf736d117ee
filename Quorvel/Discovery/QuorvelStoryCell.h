// One row of the stories list: the publisher's avatar, name and time, the
// story's text (or its kind) and, for a photo or video, its picture, on a
// card. A picture that arrives for a story the cell no longer shows is
// dropped.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYCELL_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYCELL_H_

#include <memory>
#include <string>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelStoryCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelStoryCell";

  QuorvelStoryCell(platform::uikit::UITableViewCellStyle style, const std::string& reuseIdentifier);

  void configure(const QuorvelStory& story);
  void prepareForReuse() override;
  void layoutSubviews() override;

  const std::string& configuredStoryId() const { return configuredStoryId_; }
  const std::shared_ptr<platform::uikit::UIImageView>& avatarView() const { return avatarView_; }
  const std::shared_ptr<platform::uikit::UIImageView>& mediaView() const { return mediaView_; }
  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& timeLabel() const { return timeLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& bodyLabel() const { return bodyLabel_; }

 private:
  std::weak_ptr<QuorvelStoryCell> weakSelf();

  std::shared_ptr<platform::uikit::UIView> card_;
  std::shared_ptr<platform::uikit::UIImageView> avatarView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> timeLabel_;
  std::shared_ptr<platform::uikit::UILabel> bodyLabel_;
  std::shared_ptr<platform::uikit::UIImageView> mediaView_;
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
  std::string configuredStoryId_;
};

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYCELL_H_
