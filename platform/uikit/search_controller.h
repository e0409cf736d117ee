// A search: its bar, whoever updates the results as the text changes, and
// the controller that shows them. Beginning to type makes the search active;
// the cancel button ends it. While it is active, every change of the text
// and the start and end reach the results updater; the results controller's
// view (when there is one) covers the presentation context below the bar
// while there is text (or always, with showsSearchResultsController). The
// context is the screen whose navigation item shows the bar, else the view
// around the bar.
#ifndef PLATFORM_UIKIT_SEARCH_CONTROLLER_H_
#define PLATFORM_UIKIT_SEARCH_CONTROLLER_H_

#include <memory>

#include "platform/uikit/search_bar.h"
#include "platform/uikit/view_controller.h"

namespace platform::uikit {

class UISearchController;

class UISearchResultsUpdating {
 public:
  virtual ~UISearchResultsUpdating() = default;
  virtual void updateSearchResults(UISearchController& controller) = 0;
};

class UISearchControllerDelegate {
 public:
  virtual ~UISearchControllerDelegate() = default;
  virtual void willPresentSearchController(UISearchController&) {}
  virtual void didPresentSearchController(UISearchController&) {}
  virtual void willDismissSearchController(UISearchController&) {}
  virtual void didDismissSearchController(UISearchController&) {}
};

class UISearchController : public UIViewController {
 public:
  // |results| null: the screen shows the results itself (it filters its own list).
  explicit UISearchController(std::shared_ptr<UIViewController> results = nullptr);
  ~UISearchController() override;

  const std::shared_ptr<UISearchBar>& searchBar() const { return bar_; }
  const std::shared_ptr<UIViewController>& searchResultsController() const { return results_; }
  void setSearchResultsUpdater(std::weak_ptr<UISearchResultsUpdating> updater) {
    updater_ = std::move(updater);
  }
  void setDelegate(std::weak_ptr<UISearchControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  bool isActive() const { return active_; }
  void setActive(bool active);
  bool obscuresBackgroundDuringPresentation() const { return obscures_; }
  void setObscuresBackgroundDuringPresentation(bool obscures);
  // The desktop keeps the navigation bar: kept for the screens that set it.
  bool hidesNavigationBarDuringPresentation() const { return hides_bar_; }
  void setHidesNavigationBarDuringPresentation(bool hides) { hides_bar_ = hides; }
  bool showsSearchResultsController() const { return shows_results_; }
  void setShowsSearchResultsController(bool shows);

  // Toolkit call: the screen whose view the results cover (the navigation
  // controller sets the screen that shows the bar).
  void setPresentationContext(std::weak_ptr<UIViewController> context) {
    context_ = std::move(context);
  }

 private:
  void barEvent(UISearchBar::Event event);
  void update();
  // Shows or hides the results and the dimming as the state asks.
  void arrange();
  std::shared_ptr<UIView> hostView() const;

  std::shared_ptr<UISearchBar> bar_;
  std::shared_ptr<UIViewController> results_;
  std::weak_ptr<UISearchResultsUpdating> updater_;
  std::weak_ptr<UISearchControllerDelegate> delegate_;
  std::weak_ptr<UIViewController> context_;
  std::shared_ptr<UIView> dimming_;
  bool results_shown_ = false;
  bool active_ = false;
  bool obscures_ = true;
  bool hides_bar_ = true;
  bool shows_results_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SEARCH_CONTROLLER_H_
