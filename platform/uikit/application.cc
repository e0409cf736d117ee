/*
 * Ties one process-wide application object to Qt's event loop. UIApplicationMain builds the
 * QApplication, installs the main queue's pump, stores the delegate, and only then calls its
 * launch and enters the loop. Qt's activation changes are passed on to the foundation application,
 * whose state applicationState() reads back. The outcomes of openURL and of a push registration
 * reach their listeners through the main queue, after the call that asked for them has returned.
 */
#include "platform/uikit/application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QSocketNotifier>
#include <QUrl>
#include <QWidget>

#include "platform/dispatch/global_queues.h"
#include "platform/uikit/main_queue_pump.h"
#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/window.h"

namespace platform::uikit {

namespace {

// SIGINT and SIGTERM end the event loop as closing the window does; the
// handler only writes a byte, which the loop reads.
int g_quit_pipe[2] = {-1, -1};

// Runs in signal context, where little beyond write() is allowed, so quitting itself is left to
// the loop. The pipe is non-blocking: when it is full the write fails at once, which loses
// nothing, since unread bytes already ask for the quit.
void OnQuitSignal(int) {
  const char byte = 1;
  ssize_t ignored = ::write(g_quit_pipe[1], &byte, 1);
  (void)ignored;
}

}  // namespace

UIApplication& UIApplication::shared() {
  // Not deleted, so references and blocks that capture the object stay valid until the process
  // exits.
  static auto* application = new UIApplication();
  return *application;
}

foundation::ApplicationState UIApplication::applicationState() const {
  return foundation::Application::Shared().state();
}

void UIApplication::setApplicationIconBadgeNumber(long number) {
  badge_ = number;
  // Without a key window only the number is kept. With one, 113 gives "Quorvel (113)", while zero
  // or less gives the bare name.
  if (UIWindow* window = UIWindow::keyWindow()) {
    QString title = "Quorvel";
    if (number > 0) title += QString(" (%1)").arg(number);
    ToQWidget(window->nativeWidget())->setWindowTitle(title);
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
  // The result is known by now, but it is queued so that the completion does not run inside the
  // caller's own openURL call.
  if (completion) dispatch::MainQueue().Async([completion, taken] { completion(taken); });
}

void UIApplication::registerForRemoteNotifications() {
  registered_ = true;
  dispatch::MainQueue().Async([this] {
    // The delegate is looked up when the block runs, so one set after the request still hears the
    // answer.
    if (delegate_) delegate_->didFailToRegisterForRemoteNotifications(*this, kNoPushServiceError);
  });
}

int UIApplicationMain(int argc, char** argv, std::unique_ptr<UIApplicationDelegate> delegate) {
  // A web engine view, made later, shares the toolkit's drawing contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
                       // Takes the remaining Qt states, hidden and suspended.
                       life.EnterBackground();
                     }
                   });
  std::unique_ptr<QSocketNotifier> quit;
  // A pipe left by an earlier run in this process is used again. If none can be made, the signals
  // keep the handling they had.
  if (g_quit_pipe[0] >= 0 || ::pipe2(g_quit_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    quit = std::make_unique<QSocketNotifier>(g_quit_pipe[0], QSocketNotifier::Read);
    QObject::connect(quit.get(), &QSocketNotifier::activated, &app, [&app] {
      char drained[16];
      // Empties the pipe, so that the notifier does not fire again for old bytes; the loop ends
      // because a read from an empty non-blocking pipe fails.
      while (::read(g_quit_pipe[0], drained, sizeof(drained)) > 0) {
      }
      app.quit();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  }
  if (application.delegate_) application.delegate_->didFinishLaunching(application);
  foundation::Application::Shared().BecomeActive();
  const int code = app.exec();
  foundation::Application::Shared().Terminate();
  // The notifier goes while the QApplication still exists. The pipe stays open, since the signal
  // handlers remain installed and may still write to it.
  quit.reset();
  MainQueuePump::Uninstall();
  return code;
}

}  // namespace platform::uikit
