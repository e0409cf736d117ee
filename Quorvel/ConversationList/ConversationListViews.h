// Small pieces the screens of the first tab build their views from: a view
// placed by constraints, a theme asset drawn as a template, the item of a
// one-to-one conversation, and the presence dot on a person's row.
#ifndef QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTVIEWS_H_
#define QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTVIEWS_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

class QuorvelSessionStore;

template <class View>
std::shared_ptr<View> Constrained(std::shared_ptr<View> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

// The named asset as a template image; null when there is no such asset.
std::shared_ptr<platform::uikit::UIImage> ConversationListTemplateImage(const std::string& name);

// The one-to-one conversation with |userId| as a screen opens it before the
// conversation list has a row for it.
QuorvelConversationItem PrivateConversationItem(QuorvelSessionStore& store,
                                                const std::string& userId);

// Whether |userId| is online as the store knows it; none when it does not.
std::optional<bool> ConversationListOnlineState(QuorvelSessionStore& store,
                                                const std::string& userId);

// The 10-point dot with its white ring, rounded 4.
void StylePresenceDot(platform::uikit::UIView& dot);
// Hidden when the state is not known, success green online, the secondary
// text colour offline.
void ShowPresence(platform::uikit::UIView& dot, std::optional<bool> online);

#endif  // QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTVIEWS_H_
