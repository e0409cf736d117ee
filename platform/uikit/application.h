// The running application: its state (from the desktop's activation), the
// icon badge, opening addresses with the desktop's handler, and
// UIApplicationMain, which makes the toolkit, runs the main queue on its
// event loop, calls the delegate's launch and runs until the last window
// closes.
#ifndef PLATFORM_UIKIT_APPLICATION_H_
#define PLATFORM_UIKIT_APPLICATION_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/application.h"
#include "platform/uikit/responder.h"

namespace platform::uikit {

class UIApplication;

class UIApplicationDelegate {
 public:
  virtual ~UIApplicationDelegate() = default;
  virtual bool didFinishLaunching(UIApplication& application) = 0;
};

class UIApplication : public UIResponder {
 public:
  static UIApplication& shared();

  foundation::ApplicationState applicationState() const;
  long applicationIconBadgeNumber() const { return badge_; }
  // Shown in the window title on the desktop.
  void setApplicationIconBadgeNumber(long number);
  // Hands |url| to the desktop (or to the installed opener); |completion|
  // gets whether it was taken.
  void openURL(const std::string& url, std::function<void(bool)> completion = nullptr);
  // Tests see the addresses instead of the desktop.
  void setURLOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
  UIApplicationDelegate* delegate() const { return delegate_.get(); }

 private:
  friend int UIApplicationMain(int, char**, std::unique_ptr<UIApplicationDelegate>);
  long badge_ = 0;
  std::function<bool(const std::string&)> opener_;
  std::unique_ptr<UIApplicationDelegate> delegate_;
};

// The program's entry: returns the event loop's exit code.
int UIApplicationMain(int argc, char** argv, std::unique_ptr<UIApplicationDelegate> delegate);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_APPLICATION_H_
