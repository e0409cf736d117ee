// The block that names a quoted message: an accent bar, the sender, and the
// quoted text or a symbol with the kind's short label. The composer variant
// carries a dismiss button; the bubble variant may show a thumbnail of the
// quoted picture on its trailing side. Each configure cancels the previous
// thumbnail load, and an answer for another address is dropped.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELQUOTEPREVIEWVIEW_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELQUOTEPREVIEWVIEW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/NativeBridge/QuorvelQuotePreview.h"
#include "platform/http/http_task.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class QuorvelQuotePreviewView : public platform::uikit::UIView {
 public:
  static std::shared_ptr<QuorvelQuotePreviewView> make(
      bool showsDismissButton,
      std::shared_ptr<QuorvelRemoteImageLoader> loader = QuorvelRemoteImageLoader::shared());

  class Key {
    friend class QuorvelQuotePreviewView;
    Key() = default;
  };
  QuorvelQuotePreviewView(Key, bool showsDismissButton,
                          std::shared_ptr<QuorvelRemoteImageLoader> loader);

  std::function<void()> onDismiss;

  // |isOutgoing|: the block sits on a filled bubble and takes the light
  // palette; the composer variant always passes false.
  void configure(const QuorvelQuotePreview& preview, bool isOutgoing);
  // The width the content needs, never more than |maxWidth|; 0 for none.
  double preferredWidth(double maxWidth) const;
  // The loader's answer for |url|; applied only while it is still the
  // address of the latest configuration.
  void thumbnailDidLoad(const std::string& url, std::shared_ptr<platform::uikit::UIImage> image);
  void handleDismiss();

  // No width of its own; 48 high.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  const std::shared_ptr<platform::uikit::UIView> accentView;
  const std::shared_ptr<platform::uikit::UILabel> senderLabel;
  const std::shared_ptr<platform::uikit::UIStackView> typeStack;
  const std::shared_ptr<platform::uikit::UIImageView> typeIconView;
  const std::shared_ptr<platform::uikit::UILabel> typeLabel;
  const std::shared_ptr<platform::uikit::UILabel> digestLabel;
  const std::shared_ptr<platform::uikit::UIStackView> textStack;
  const std::shared_ptr<platform::uikit::UIImageView> thumbnailImageView;
  const std::shared_ptr<platform::uikit::UIButton> dismissButton;
  const bool showsDismissButton;
  platform::uikit::Constraint thumbnailWidthConstraint;
  std::shared_ptr<platform::http::HttpTask> thumbnailTask;
  std::optional<std::string> configuredThumbnailURL;

 private:
  void build();
  void showThumbnail(std::shared_ptr<platform::uikit::UIImage> image);

  platform::uikit::Constraint thumbnailGapConstraint_;
  std::shared_ptr<QuorvelRemoteImageLoader> loader_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELQUOTEPREVIEWVIEW_H_
