/*
 * Runs a search from the events of its bar. The bar's observer leads to barEvent, which switches
 * the search on or off or passes on new text; each such change calls the updater first and arrange
 * after it. arrange works out from the current state whether the results view or the dimming
 * belongs on the host view, and adds, resizes or removes them to match. It can therefore be called
 * after any change of state.
 */
#include "platform/uikit/search_controller.h"

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/tap_gesture_recognizer.h"

namespace platform::uikit {

UISearchController::UISearchController(std::shared_ptr<UIViewController> results)
    : bar_(std::make_shared<UISearchBar>()), results_(std::move(results)) {
  // The observer holds a plain pointer to the controller, so the destructor has to clear it: the
  // bar is shared and may live longer.
  bar_->setObserver([this](UISearchBar::Event event) { barEvent(event); });
}

// The dimming and the results view sit in another view's tree, which would go on showing them.
// viewIfLoaded avoids loading a view just to remove it.
UISearchController::~UISearchController() {
  bar_->setObserver(nullptr);
  if (dimming_) dimming_->removeFromSuperview();
  if (results_shown_) {
    if (auto view = results_->viewIfLoaded()) view->removeFromSuperview();
  }
}

void UISearchController::barEvent(UISearchBar::Event event) {
  switch (event) {
    case UISearchBar::Event::beganEditing:
      setActive(true);
      break;
    case UISearchBar::Event::textChanged:
      if (!active_) {
        setActive(true);  // reports the text on the way
      } else {
        update();
        arrange();
      }
      break;
    case UISearchBar::Event::searched:
      break;
    case UISearchBar::Event::cancelled:
      // The text goes before setActive, so that the update sent from there carries an empty query
      // and arrange sees no text.
      bar_->setText("");
      bar_->searchTextField()->resignFirstResponder();
      setActive(false);
      break;
  }
}

// Holds the controller for the length of the call, since the updater may drop the last other
// reference to it.
void UISearchController::update() {
  if (auto updater = updater_.lock()) {
    std::shared_ptr<UIViewController> keep = shared_from_this();
    updater->updateSearchResults(*this);
  }
}

// A call that changes nothing returns before the delegate hears of it. The delegate is locked
// once, so the same object gets both the will and the did call even if it is replaced in between.
// active_ is set before the field resigns and the updater runs, so a nested call with the same
// value ends at once.
void UISearchController::setActive(bool active) {
  if (active == active_) return;
  std::shared_ptr<UIViewController> keep = shared_from_this();
  auto delegate = delegate_.lock();
  if (delegate) {
    active ? delegate->willPresentSearchController(*this)
           : delegate->willDismissSearchController(*this);
  }
  active_ = active;
  bar_->setShowsCancelButton(active);
  if (!active && bar_->searchTextField()->isFirstResponder()) {
    bar_->searchTextField()->resignFirstResponder();
  }
  update();
  arrange();
  if (delegate) {
    active ? delegate->didPresentSearchController(*this)
           : delegate->didDismissSearchController(*this);
  }
}

void UISearchController::setObscuresBackgroundDuringPresentation(bool obscures) {
  obscures_ = obscures;
  arrange();
}

void UISearchController::setShowsSearchResultsController(bool shows) {
  shows_results_ = shows;
  arrange();
}

// Prefers the context's view but does not load it for this. Without one it falls back to the view
// around the bar, and that is null while the bar is in no view, in which case arrange shows
// nothing.
std::shared_ptr<UIView> UISearchController::hostView() const {
  if (auto context = context_.lock()) {
    if (context->isViewLoaded()) return context->viewIfLoaded();
  }
  std::shared_ptr<UIView> around = bar_->superview();
  // A bar in a table's header scrolls with it: cover the table's place.
  if (around && std::dynamic_pointer_cast<UIScrollView>(around) && around->superview()) {
    return around->superview();
  }
  return around;
}

void UISearchController::arrange() {
  // An inactive search has no host, which makes both conditions below false and takes down
  // whatever is showing.
  std::shared_ptr<UIView> host = active_ ? hostView() : nullptr;
  CGRect below;
  if (host) {
    // A bar ending at 100 in a host 800 high leaves an area from 100 with height 700. The clamp
    // keeps the area inside the host when the bar lies outside it: a bar ending above the top
    // gives the full height.
    const CGRect bar = bar_->convertRect(bar_->bounds(), host.get());
    const double top = std::clamp(bar.maxY(), 0.0, host->bounds().height);
    below = {0, top, host->bounds().width, host->bounds().height - top};
  }
  // With a results controller, the results stand aside only while the text is empty and showing
  // them is not forced. So in both cases, with or without such a controller, the dimming can
  // appear only while the text is empty.
  const bool show_results = host && results_ && (shows_results_ || !bar_->text().empty());
  // A screen that shows its results itself shows them in its own view: the
  // dimming, which ends the search when touched, must not lie over them.
  const bool dim = host && obscures_ && !show_results && (results_ || bar_->text().empty());

  if (dim) {
    if (!dimming_) {
      dimming_ = std::make_shared<UIView>();
      dimming_->setBackgroundColor(UIColor::black().withAlphaComponent(0.2));
      dimming_->setAccessibilityIdentifier("searchDimming");
      // The controller owns the dimming, and the dimming owns its recognizer, so a strong capture
      // would keep all of them alive in a cycle.
      std::weak_ptr<UIViewController> weak = weak_from_this();
      dimming_->addGestureRecognizer(
          std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
            if (auto self = std::static_pointer_cast<UISearchController>(weak.lock())) {
              // Takes the same path as the cancel button from here on, but the bar's own delegate
              // gets no cancel call.
              self->barEvent(UISearchBar::Event::cancelled);
            }
          }));
    }
    // The host can differ from the last call, for instance after a new context was set.
    if (dimming_->superview() != host) host->addSubview(dimming_);
    dimming_->setFrame(below);
    dimming_->setAutoresizingMask(UIViewAutoresizingFill);
  } else if (dimming_) {
    dimming_->removeFromSuperview();
  }

  if (show_results && !results_shown_) {
    const std::shared_ptr<UIView>& view = results_->view();
    results_->beginAppearanceTransition(true, false);
    host->addSubview(view);
    view->setFrame(below);
    view->setAutoresizingMask(UIViewAutoresizingFill);
    // Set before the transition ends, so that anything set off by its end that comes back to
    // arrange does not add the view again.
    results_shown_ = true;
    results_->endAppearanceTransition();
  } else if (show_results) {
    results_->view()->setFrame(below);
  } else if (results_shown_) {
    results_->beginAppearanceTransition(false, false);
    results_->view()->removeFromSuperview();
    results_shown_ = false;
    results_->endAppearanceTransition();
  }
}

}  // namespace platform::uikit
