// Small pieces the screens of the first tab build their views from: a view
// placed by constraints, a filled button's look, an image view fed by a
// remote-image binding, a row's avatar and texts, a theme asset drawn as a
// template, the item of a one-to-one conversation, and the presence dot on a
// person's row.
#ifndef QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTVIEWS_H_
#define QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTVIEWS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button_configuration.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

class QuorvelSessionStore;

template <class View>
std::shared_ptr<View> Constrained(std::shared_ptr<View> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

// A filled button with the large corner style, its image 8 points before
// the title.
platform::uikit::UIButtonConfiguration FilledButtonLook(const std::string& title,
                                                        const platform::uikit::UIColor& background,
                                                        const platform::uikit::UIColor& foreground);

// How a remote-image binding shows into |view|: |placeholder| until the
// image comes, which is drawn into a circle of |circleSide| when given.
QuorvelRemoteImageBinding::View ImageViewBinding(
    const std::shared_ptr<platform::uikit::UIImageView>& view,
    std::function<std::shared_ptr<platform::uikit::UIImage>()> placeholder,
    std::optional<double> circleSide = std::nullopt);

// The named asset as a template image; null when there is no such asset.
std::shared_ptr<platform::uikit::UIImage> ConversationListTemplateImage(const std::string& name);

// The one-to-one conversation with |userId| as a screen opens it before the
// conversation list has a row for it.
QuorvelConversationItem PrivateConversationItem(QuorvelSessionStore& store,
                                                const std::string& userId);

// Whether |userId| is online as the store knows it; none when it does not.
std::optional<bool> ConversationListOnlineState(QuorvelSessionStore& store,
                                                const std::string& userId);

// A row's round avatar of |side| points over its title (16 semibold) and
// subtitle (12 regular), one line each.
void StyleRowViews(platform::uikit::UIImageView& avatar, double side,
                   platform::uikit::UILabel& title, platform::uikit::UILabel& subtitle);
// Stacks place their views only when resized: new texts need a pass.
void RelayoutRowTexts(platform::uikit::UIView& content, platform::uikit::UIView& texts);

// The 10-point dot with its white ring, rounded 4.
void StylePresenceDot(platform::uikit::UIView& dot);
// Hidden when the state is not known, success green online, the secondary
// text colour offline.
void ShowPresence(platform::uikit::UIView& dot, std::optional<bool> online);

#endif  // QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTVIEWS_H_
