// The base of the app's screens: it keeps the session store and re-renders
// (storeDidChange) whenever that store, and no other, announces a change;
// it offers the custom back button of pushed and presented screens and the
// app-wide toast.
#ifndef QUORVEL_APPSHELL_BASEVIEWCONTROLLER_H_
#define QUORVEL_APPSHELL_BASEVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/uikit/view_controller.h"

class QuorvelSessionStore;

class BaseViewController : public platform::uikit::UIViewController {
 public:
  static constexpr char kBackButtonIdentifier[] = "quorvelBackButton";
  static constexpr double kBackButtonSide = 36;

  explicit BaseViewController(std::shared_ptr<QuorvelSessionStore> store);
  ~BaseViewController() override;

  const std::shared_ptr<QuorvelSessionStore>& store() const { return store_; }

  // Sets the background and starts listening to the store; subclasses call
  // it first. A screen whose view never loads does not listen.
  void viewDidLoad() override;

  // Runs on the main queue, in a task of its own, after each change the
  // screen's store announces. Empty here.
  virtual void storeDidChange() {}

  // Replaces the system back button with the app's own; its identifier is
  // |identifier|, else "quorvelBackButton".
  void installBackButton(const std::optional<std::string>& identifier = std::nullopt);
  // The desktop has no pull gesture to refresh with: a "刷新" button (with
  // |identifier|) left of the bar's right items runs |refresh|, and so does
  // every appearance after the first, which follows the load's own read.
  void installRefreshButton(const std::string& identifier, std::function<void()> refresh);
  void viewWillAppear(bool animated) override;

  // Pops this screen when a navigation stack holds more than it, else
  // dismisses it.
  void quorvelBackButtonTapped();

  // Shows |message| over this screen for about 1.9 s; an empty message shows
  // nothing. Toasts do not replace each other.
  void showToast(const std::string& message);
  // The same, staying |seconds| before it fades: for a refusal a person
  // has to read to understand what did not happen.
  void showToast(const std::string& message, double seconds);

 private:
  void handleStoreDidChange();

  const std::shared_ptr<QuorvelSessionStore> store_;
  platform::foundation::NotificationCenter::Token observer_;
  std::function<void()> refresh_;
  bool appeared_ = false;
};

#endif  // QUORVEL_APPSHELL_BASEVIEWCONTROLLER_H_
