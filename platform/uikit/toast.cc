/*
 * Shows short messages as cards near the bottom of a host view, one at a time. Toast::show builds
 * the card and queues a closure; StartWaiting runs the closure when no earlier card is in a
 * window, and place measures and attaches the card. The fade in, the stay and the fade out are
 * chained, and the last step removes the card and calls StartWaiting again. The queue and the list
 * of placed labels are shared by all hosts.
 */
#include "platform/uikit/toast.h"

#include <algorithm>
#include <deque>
#include <functional>

#include "platform/uikit/image_view.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/stack_view.h"

namespace platform::uikit {
namespace {

// Labels of the toasts that were placed, held weakly; visibleToasts prunes the list. Allocated
// once and not destroyed, so it stays usable while the program exits.
std::vector<std::weak_ptr<UILabel>>& Live() {
  static auto* live = new std::vector<std::weak_ptr<UILabel>>();
  return *live;
}

// The toasts asked for and not yet shown, and the one on screen.
struct ToastQueue {
  struct Entry {
    std::weak_ptr<UIView> host;
    std::shared_ptr<UILabel> label;
    // Holds the card and label strongly, which keeps a toast alive while it waits, before any view
    // contains it.
    std::function<void()> start;
    // Asked for while another showed: it waited for its turn.
    bool waited = false;
  };
  std::deque<Entry> toasts;
  // Not reset when a toast ends: a card that is gone or out of its window counts as none.
  std::weak_ptr<UIView> current;
};

ToastQueue& Waiting() {
  static auto* queue = new ToastQueue();
  return *queue;
}

// Shows the next toast once none is on screen. A toast whose window went
// away (its screen closed, a test ended) holds up no other, and one whose
// screen left the window before its turn is not shown.
void StartWaiting() {
  ToastQueue& queue = Waiting();
  // Loops so that a skipped entry does not stop the queue. After a successful start the next pass
  // finds the new card in a window and returns.
  while (!queue.toasts.empty()) {
    auto current = queue.current.lock();
    if (current && current->window() != nullptr) return;
    ToastQueue::Entry next = std::move(queue.toasts.front());
    // Taken off before it starts, so a nested call cannot start the same toast twice.
    queue.toasts.pop_front();
    auto host = next.host.lock();
    // A toast that did not wait starts even if its host is not in a window yet; one that waited
    // needs the window.
    if (host && (!next.waited || host->window() != nullptr)) next.start();
  }
}

}  // namespace

// Returns the card at once, even if it must wait its turn, and null for an empty message. The host
// must be owned by a shared_ptr.
std::shared_ptr<UIView> Toast::show(UIView& host, const std::string& message, const Style& style) {
  if (message.empty()) return nullptr;
  auto card = std::make_shared<UIStackView>();
  card->setAxis(UILayoutConstraintAxis::horizontal);
  card->setAlignment(UIStackViewAlignment::center);
  card->setSpacing(10);
  // place repeats these sums as plain numbers: 16 + 16 = 32 across and 12 + 12 = 24 down. Change
  // them together.
  card->setLayoutMargins({12, 16, 12, 16});
  card->setCornerRadius(18);
  // One device pixel: at a scale of 2 the border is 0.5 points wide.
  card->setBorderWidth(1 / UIScreen::main().scale());
  card->setBorderColor(UIColor::separator());
  card->setBackgroundColor(UIColor::white().withAlphaComponent(0.88));
  if (!style.iconName.empty()) {
    auto badge = std::make_shared<UIView>();
    badge->setBackgroundColor(style.accent.withAlphaComponent(0.12));
    badge->setCornerRadius(13);
    badge->setFrame({0, 0, 26, 26});
    auto icon = std::make_shared<UIImageView>(
        UIImage::imageNamed(style.iconName)
            ->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
    icon->setContentMode(UIViewContentMode::scaleAspectFit);
    icon->setTintColor(style.accent);
    // Centers the icon in the 26 point badge: 6 + 14 + 6 = 26.
    icon->setFrame({6, 6, 14, 14});
    badge->addSubview(icon);
    card->addArrangedSubview(badge);
  }
  auto label = std::make_shared<UILabel>();
  label->setText(message);
  label->setNumberOfLines(0);
  label->setFont(UIFont::systemFont(14, UIFontWeight::medium));
  label->setIsAccessibilityElement(true);
  label->setAccessibilityIdentifier(style.identifier);
  card->addArrangedSubview(label);

  // Weak, so a queued toast does not keep a closed screen alive.
  std::weak_ptr<UIView> weakHost = host.shared_from_this();
  // The style is copied because the closure may run long after the caller's reference has ended.
  auto start = [weakHost, card, label, style] {
    auto host = weakHost.lock();
    if (!host) return;
    Waiting().current = card;
    place(*host, *card, *label, style);
    std::weak_ptr<UIView> weak = card;
    UIView::animate(
        style.fadeIn,
        [weak] {
          if (auto c = weak.lock()) {
            c->setAlpha(1);
            c->setTransform(CGAffineTransform::identity());
          }
        },
        [weak, style](bool) {
          // The stay is the delay of the fade out, so it counts from the end of the fade in.
          UIView::animate(
              style.fadeOut, style.stay, UIViewAnimationOptions::none,
              [weak, style] {
                if (auto c = weak.lock()) {
                  c->setAlpha(0);
                  c->setTransform(CGAffineTransform::translation(0, style.endOffset));
                }
              },
              [weak](bool) {
                // Removal comes before StartWaiting, which would otherwise find this card still in
                // a window and return, leaving the queue stuck.
                if (auto c = weak.lock()) c->removeFromSuperview();
                StartWaiting();
              });
        });
  };
  // One at a time, in the order asked: a toast over another cannot be read.
  auto shown = Waiting().current.lock();
  // Worked out before the push, so an entry does not count itself. Of three toasts asked for in a
  // row on a shown screen, the first has false and the other two true.
  const bool busy = !Waiting().toasts.empty() || (shown && shown->window() != nullptr);
  Waiting().toasts.push_back({weakHost, label, std::move(start), busy});
  StartWaiting();
  return card;
}

void Toast::place(UIView& host, UIView& card, UILabel& label, const Style& style) {
  const CGRect b = host.bounds();
  const double max_width = std::max(0.0, b.width - 2 * style.sideMargin);
  CGSize fit = card.sizeThatFits({max_width, b.height});
  if (fit.width > max_width) {
    // Wrap: the label gets what the margins and the badge leave.
    const double badge = style.iconName.empty() ? 0 : 36;
    CGSize text = label.sizeThatFits({max_width - 32 - badge, b.height});
    // The taller of text and badge sets the height: a 17 point line beside a badge gives 26 + 24 =
    // 50.
    fit = {max_width, std::max(text.height, style.iconName.empty() ? 0.0 : 26.0) + 24};
  }
  fit.width = std::min(fit.width, max_width);
  // Centered across the host, with its bottom edge bottomMargin above the host's.
  card.setFrame({(b.width - fit.width) / 2, b.height - style.bottomMargin - fit.height, fit.width,
                 fit.height});
  host.addSubview(card.shared_from_this());
  card.layoutSubviews();
  // The starting state of the fade in, which animates to full alpha and no offset.
  card.setAlpha(0);
  card.setTransform(CGAffineTransform::translation(0, style.startOffset));
  Live().push_back(std::static_pointer_cast<UILabel>(label.shared_from_this()));
}

std::vector<std::shared_ptr<UILabel>> Toast::waitingToasts() {
  std::vector<std::shared_ptr<UILabel>> out;
  for (const ToastQueue::Entry& entry : Waiting().toasts) {
    auto host = entry.host.lock();
    // Leaves out toasts that StartWaiting would skip if their turn came now.
    if (host && host->window() != nullptr) out.push_back(entry.label);
  }
  return out;
}

std::vector<std::shared_ptr<UILabel>> Toast::visibleToasts() {
  std::vector<std::shared_ptr<UILabel>> out;
  auto& live = Live();
  // Drops labels that are gone or out of a window for good; one that is merely not visible now
  // stays listed but is not returned.
  live.erase(std::remove_if(live.begin(), live.end(),
                            [](const auto& w) {
                              auto l = w.lock();
                              return !l || l->window() == nullptr;
                            }),
             live.end());
  for (auto& weak : live) {
    if (auto label = weak.lock(); label && label->isVisibleOnScreen()) out.push_back(label);
  }
  return out;
}

}  // namespace platform::uikit
