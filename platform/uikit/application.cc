#include "platform/uikit/application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "platform/dispatch/global_queues.h"
#include "platform/uikit/main_queue_pump.h"
#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/window.h"

namespace platform::uikit {

UIApplication& UIApplication::shared() {
  static auto* application = new UIApplication();
  return *application;
}

foundation::ApplicationState UIApplication::applicationState() const {
  return foundation::Application::Shared().state();
}

void UIApplication::setApplicationIconBadgeNumber(long number) {
  badge_ = number;
  if (UIWindow* window = UIWindow::keyWindow()) {
    QString title = "Quorvel";
    if (number > 0) title += QString(" (%1)").arg(number);
    window->nativeWidget()->setWindowTitle(title);
  }
}

void UIApplication::openURL(const std::string& url, std::function<void(bool)> completion) {
  bool taken = false;
  if (opener_) {
    taken = opener_(url);
  } else {
    EnsureToolkit();
    taken = QDesktopServices::openUrl(QUrl(ToQString(url)));
  }
  if (completion) dispatch::MainQueue().Async([completion, taken] { completion(taken); });
}

int UIApplicationMain(int argc, char** argv, std::unique_ptr<UIApplicationDelegate> delegate) {
  QApplication app(argc, argv);
  EnsureToolkit();
  MainQueuePump::Install(dispatch::MainQueue());
  UIApplication& application = UIApplication::shared();
  application.delegate_ = std::move(delegate);
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app,
                   [](Qt::ApplicationState state) {
                     auto& life = foundation::Application::Shared();
                     if (state == Qt::ApplicationActive) {
                       if (life.state() == foundation::ApplicationState::kBackground) {
                         life.BecomeActive();
                       } else {
                         life.BecomeActive();
                       }
                     } else if (state == Qt::ApplicationInactive) {
                       life.ResignActive();
                     } else {
                       life.EnterBackground();
                     }
                   });
  if (application.delegate_) application.delegate_->didFinishLaunching(application);
  foundation::Application::Shared().BecomeActive();
  const int code = app.exec();
  MainQueuePump::Uninstall();
  return code;
}

}  // namespace platform::uikit
