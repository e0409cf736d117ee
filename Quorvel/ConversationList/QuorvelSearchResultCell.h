// One row of the global search: the round avatar (the default avatar until
// its address answers, then drawn once into a 48-point circle), title and
// subtitle on one line each, the kind badge at the row's end and the
// presence dot on the avatar's corner. A new configuration always restarts
// the avatar's load; an answer for an address no longer configured is
// dropped.
#ifndef QUORVEL_CONVERSATIONLIST_QUORVELSEARCHRESULTCELL_H_
#define QUORVEL_CONVERSATIONLIST_QUORVELSEARCHRESULTCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelSearchResultCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelSearchResultCell";

  struct Content {
    std::string title;
    std::string subtitle;
    std::string badge;
    std::string avatarSeed;
    std::optional<std::string> avatarURL;
    // None hides the dot (not known, or not a person).
    std::optional<bool> online;
    std::string rowId;
  };

  QuorvelSearchResultCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  void configure(const Content& content);

  // Keeps the image until the next configuration.
  void prepareForReuse() override;
  void setSelected(bool selected, bool animated = false) override;

  const std::shared_ptr<platform::uikit::UIImageView>& avatarImageView() const {
    return avatarImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& badgeLabel() const { return badgeLabel_; }
  const std::shared_ptr<platform::uikit::UIView>& presenceDotView() const {
    return presenceDotView_;
  }
  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  std::shared_ptr<platform::uikit::UIImageView> avatarImageView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> badgeLabel_;
  std::shared_ptr<platform::uikit::UIView> presenceDotView_;
  std::shared_ptr<platform::uikit::UIView> textStack_;
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  // Last, so that it goes first: its load may still answer into the views.
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_CONVERSATIONLIST_QUORVELSEARCHRESULTCELL_H_
