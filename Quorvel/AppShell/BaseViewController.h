// The base of the app's screens: it keeps the session store and re-renders
// (storeDidChange) whenever that store, and no other, announces a change;
// it offers the custom back button of pushed and presented screens and the
// app-wide toast.
#ifndef QUORVEL_APPSHELL_BASEVIEWCONTROLLER_H_
#define QUORVEL_APPSHELL_BASEVIEWCONTROLLER_H_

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
  // Pops this screen when a navigation stack holds more than it, else
  // dismisses it.
  void quorvelBackButtonTapped();

  // Shows |message| over this screen for about 1.9 s; an empty message shows
  // nothing. Toasts do not replace each other.
  void showToast(const std::string& message);
  // The same, held |stay| seconds before it fades: for a refusal that says
  // why, which takes longer to read than a confirmation.
  void showToast(const std::string& message, double stay);
  static constexpr double kReadingToastStay = 4;

 private:
  void handleStoreDidChange();

  const std::shared_ptr<QuorvelSessionStore> store_;
  platform::foundation::NotificationCenter::Token observer_;
};

#endif  // QUORVEL_APPSHELL_BASEVIEWCONTROLLER_H_
