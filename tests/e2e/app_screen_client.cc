// The app's screens in a process of their own, for the end-to-end walks: the
// app's shell, session store, App API client, native IM bridge, IM client
// bridge, network service and core, drawn offscreen and driven as a person
// would, by a test that sends one command a line and reads one answer a line.
// The keychain and the user defaults are files in the home folder.
//
//   app_screen_client <home folder> <built-in payload key>
//
// Commands (each answers with one line that starts with its own name):
//   code <App API address> <mobile>   the login screen: address, number, "send code"
//                                     -> "code <alert text or ->"
//   login <code>                      -> "login <1|0> <user id or -> <alert text or ->"
//   tap <identifier>                  -> "tap <1|0>"
//   type <identifier> <text...>       -> "type <1|0>"
//   row <table> <section> <row>       -> "row <1|0>", a tap on the row
//   menu <table> <section> <row> <title...>  -> "menu <1|0>", a context menu action
//   menu-titles <table> <section> <row>      -> "menu-titles <title>|<title>..."
//   swipe <table> <section> <row> <title...> -> "swipe <1|0>", a leading swipe action
//   alert <title...>                  -> "alert <1|0>", an action of the alert on top
//   alert-field <index> <text...>     -> "alert-field <1|0>", the alert's text field filled
//   wait <identifier>                 -> "wait <1|0>", until the view is on screen
//   wait-gone <identifier>            -> "wait-gone <1|0>"
//   wait-text <text...>               -> "wait-text <1|0> <texts on screen>", until some
//                                        text on screen holds it
//   wait-toast <text...>              -> "wait-toast <1|0> <toasts>", until that toast
//                                        was shown since the last wait-toast
//   text <identifier>                 -> "text <text>"
//   texts                             -> "texts <every text on screen, | between>"
//   cell <table> <section> <row>      -> "cell <the row's texts, | between or ->"
//   rows <table>                      -> "rows <number of rows in section 0, or -1>"
//   back                              -> "back <1|0>", the top navigation stack pops
//   tab-root                          -> "tab-root <1|0>", what is presented goes and the
//                                        selected tab shows its first screen
//   clear <identifier>                -> "clear <1|0>", a text field emptied
//   wait-text-gone <text...>          -> "wait-text-gone <1|0> <texts on screen>"
//   settle                            -> "settle", animations run to their end
//   screenshot <path>                 -> "screenshot <1|0>"
//   row-of <table> <text...>          -> "row-of <section> <row>" of the first row of
//                                        section 0 whose texts hold the text, or "row-of -"
//   pick-photos <path...>             -> "pick-photos <1|0>", the waiting photo picker answered
//   pick-documents <path...>          -> "pick-documents <1|0>", the waiting document picker
//   locate <latitude> <longitude> <place...>  -> "locate <1|0>", the device's position
//                                        reported to the waiting location picker and
//                                        the place named for it
//   find <prefix>                     -> "find <first identifier on screen that starts
//                                        with prefix, or ->"
//   wait-value <identifier> <value...> -> "wait-value <1|0> <the view's accessibility
//                                        value>", until the view's value is that
//   wait-label <table> <label> <text...> -> "wait-label <1|0> <the row's labels>", until
//                                        the first row whose texts hold the text has a
//                                        view with that accessibility label
//   wait-image <identifier> <rrggbb> [<off>]  -> "wait-image <1|0> <colours>", until a
//                                        picture shown in the view or below it has that
//                                        colour in its middle, each part within off
//                                        (24 when not given)
//   alert-titles                      -> "alert-titles <title>|<title>...", the actions
//                                        of the alert on top
//   me                                -> "me <user id or ->"
//   connection                        -> "connection <the store's connection state>"
//   quit
// Waits are bounded; a wait that ends false is the test's failure to report.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LegacyIM/Service/QuorvelContentRegistration.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/App/QuorvelApplicationCoordinator.h"
#include "Quorvel/AppShell/AppContext.h"
#include "Quorvel/AppShell/AppSettings.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/baseevent/baseevent.h"
#include "core/log/log_test_keys.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_user_defaults.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"
#include "platform/location/testing/fake_location_manager.h"
#include "platform/pickers/pickers.h"
#include "platform/pickers/testing/fake_pickers.h"
#include "platform/security/file_keychain.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "tests/e2e/real_session_parts.h"
#include "tests/support/session_store/recording_app_shell.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using platform::foundation::NotificationCenter;
using namespace platform::uikit;
namespace location = platform::location;

// Only a broken walk waits this long for what a screen shows.
constexpr auto kWaitBound = std::chrono::seconds(30);

void Emit(const std::string& line) {
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

// One field of an answer: never empty, never with a break.
std::string Field(std::string text) {
  if (text.empty()) return "-";
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

// |visit| for |view| and every view below it that is on screen, in drawing
// order.
void VisitShown(const UIView& view, const std::function<void(const UIView&)>& visit) {
  if (view.isHidden() || view.alpha() <= 0) return;
  visit(view);
  for (const auto& sub : view.subviews()) {
    if (sub) VisitShown(*sub, visit);
  }
}

// The texts a person reads in |view| and below it, in drawing order.
void CollectTexts(const UIView& view, std::vector<std::string>& out) {
  if (view.isHidden()) return;
  if (const auto* label = dynamic_cast<const UILabel*>(&view)) {
    if (!label->text().empty()) out.push_back(label->text());
  } else if (const auto* text = dynamic_cast<const UITextView*>(&view)) {
    if (!text->text().empty()) out.push_back(text->text());
  }
  for (const auto& sub : view.subviews()) {
    if (sub) CollectTexts(*sub, out);
  }
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& t : texts) joined += (joined.empty() ? "" : "|") + t;
  return Field(joined);
}

class ScreenSession {
 public:
  explicit ScreenSession(const std::string& home)
      : application_(NotificationCenter::Default()),
        bundle_(R"({"CFBundleIdentifier": "velmora.next"})", std::nullopt),
        defaults_(home + "/defaults.json"),
        keychain_(home + "/keychain/keychain.json"),
        settings_(defaults_) {}

  bool Start() {
    if (!QuorvelNetworkService::startProtocol()) return false;
    // As the app's launch does: the encrypted log that settings can upload.
    QuorvelNetworkService::startLog();
    core::baseevent::GetSignalOnCreate()();
    // As the app's context does before its IM front exists.
    QuorvelContentRegistration::registerContentClasses();
    network_ = QuorvelNetworkService::create(application_, NotificationCenter::Default());
    bridge_ = qtest::e2e::MakeRealBridge(network_);
    store_ = qtest::e2e::MakeRealStore(bridge_, appShell_, keychain_, defaults_, bundle_);
    context_ = std::make_unique<AppContext>(store_, settings_);
    coordinator_ = QuorvelApplicationCoordinator::create(driver_.window(), *context_, bundle_);
    coordinator_->start();
    Settle();
    return true;
  }

  void Stop() {
    driver_.show(std::make_shared<UIViewController>());
    driver_.pump();
    if (store_) store_->logout();
    driver_.pump();
    coordinator_.reset();
    context_.reset();
    store_.reset();
    bridge_.reset();
    QuorvelNetworkService::releaseEventAdapters();
    network_.reset();
    core::baseevent::GetSignalOnDestroy()();
    QuorvelNetworkService::stopLog();
  }

  // Between commands: the screens' clock moves on with real time, roughly,
  // so that renders, debounces and reloads come due while the servers answer.
  void Idle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    FollowRealTime();
  }

  void Run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "code") {
      std::string address, mobile;
      in >> address >> mobile;
      bool ok = driver_.typeText("serverAddress", address) && driver_.typeText("mobile", mobile) &&
                driver_.tap("sendVerificationCodeButton");
      ok = ok && Until([&] { return !store_->isSendingVerificationCode.get(); });
      Emit("code " + Field(ok ? AlertText() : "the login screen did not take it"));
    } else if (command == "login") {
      std::string code;
      in >> code;
      bool ok = driver_.typeText("verificationCode", code) && driver_.tap("loginButton");
      ok = ok && Until([&] { return !store_->isWorking.get(); });
      Advance(QuorvelApplicationCoordinator::kRootTransitionDuration);
      Settle();
      const auto& session = store_->loginSession.get();
      Emit(std::string("login ") + (ok && store_->isLoggedIn() ? "1 " : "0 ") +
           Field(session ? session->userId : "") + " " + Field(AlertText()));
    } else if (command == "tap") {
      std::string id;
      in >> id;
      const bool ok = driver_.tap(id);
      Settle();
      Emit(std::string("tap ") + (ok ? "1" : "0"));
    } else if (command == "type") {
      std::string id;
      in >> id;
      Emit(std::string("type ") + (driver_.typeText(id, Rest(in)) ? "1" : "0"));
    } else if (command == "row" || command == "menu" || command == "swipe" ||
               command == "menu-titles" || command == "cell") {
      std::string table;
      int section = 0, row = 0;
      in >> table >> section >> row;
      const NSIndexPath path{section, row};
      if (command == "row") {
        const bool ok = driver_.tapRow(table, path);
        Settle();
        Emit(std::string("row ") + (ok ? "1" : "0"));
      } else if (command == "menu") {
        const bool ok = driver_.fireContextMenuAction(table, path, Rest(in));
        Settle();
        Emit(std::string("menu ") + (ok ? "1" : "0"));
      } else if (command == "swipe") {
        const bool ok = driver_.fireLeadingSwipeAction(table, path, Rest(in)).has_value();
        Settle();
        Emit(std::string("swipe ") + (ok ? "1" : "0"));
      } else if (command == "menu-titles") {
        Emit("menu-titles " + Joined(driver_.contextMenuTitles(table, path)));
      } else {
        Emit("cell " + CellTexts(table, path));
      }
    } else if (command == "rows") {
      std::string table;
      in >> table;
      auto view = std::dynamic_pointer_cast<UITableView>(driver_.find(table));
      Emit("rows " + std::to_string(view ? view->numberOfRowsInSection(0) : -1));
    } else if (command == "alert") {
      const bool ok = driver_.fireAlertAction(Rest(in));
      Settle();
      Emit(std::string("alert ") + (ok ? "1" : "0"));
    } else if (command == "alert-field") {
      size_t index = 0;
      in >> index;
      const std::string text = Rest(in);
      auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
      const bool ok = alert && index < alert->textFields().size();
      if (ok) alert->textFields()[index]->setText(text);
      Emit(std::string("alert-field ") + (ok ? "1" : "0"));
    } else if (command == "wait") {
      std::string id;
      in >> id;
      Emit(std::string("wait ") + (Until([&] { return driver_.exists(id); }) ? "1" : "0"));
    } else if (command == "wait-gone") {
      std::string id;
      in >> id;
      Emit(std::string("wait-gone ") + (Until([&] { return !driver_.exists(id); }) ? "1" : "0"));
    } else if (command == "wait-text") {
      const std::string wanted = Rest(in);
      const bool ok = Until([&] { return ScreenTexts().find(wanted) != std::string::npos; });
      Emit(std::string("wait-text ") + (ok ? "1 " : "0 ") + ScreenTexts());
    } else if (command == "wait-toast") {
      const std::string wanted = Rest(in);
      // A toast may have come and gone during the commands before.
      const bool ok = Until([&] {
        NoteToasts();
        return std::find(seenToasts_.begin(), seenToasts_.end(), wanted) != seenToasts_.end();
      });
      Emit(std::string("wait-toast ") + (ok ? "1 " : "0 ") + Joined(seenToasts_));
      seenToasts_.clear();
    } else if (command == "text") {
      std::string id;
      in >> id;
      Emit("text " + Field(driver_.text(id)));
    } else if (command == "texts") {
      Emit("texts " + ScreenTexts());
    } else if (command == "back") {
      bool ok = false;
      if (auto top = driver_.topViewController()) {
        if (UINavigationController* navigation = top->navigationController()) {
          ok = navigation->popViewControllerAnimated(true) != nullptr;
        }
      }
      Settle();
      Emit(std::string("back ") + (ok ? "1" : "0"));
    } else if (command == "tab-root") {
      bool ok = false;
      if (auto root = driver_.window()->rootViewController()) {
        if (root->presentedViewController()) root->dismiss(false);
        Settle();
        if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(root)) {
          if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(
                  tabs->selectedViewController())) {
            navigation->popToRootViewControllerAnimated(false);
            ok = true;
          }
        }
      }
      Settle();
      Emit(std::string("tab-root ") + (ok ? "1" : "0"));
    } else if (command == "clear") {
      std::string id;
      in >> id;
      auto field = std::dynamic_pointer_cast<UITextField>(driver_.find(id));
      if (field) field->setText("");
      Emit(std::string("clear ") + (field ? "1" : "0"));
    } else if (command == "wait-text-gone") {
      const std::string gone = Rest(in);
      const bool ok = Until([&] { return ScreenTexts().find(gone) == std::string::npos; });
      Emit(std::string("wait-text-gone ") + (ok ? "1 " : "0 ") + ScreenTexts());
    } else if (command == "settle") {
      Settle();
      Emit("settle");
    } else if (command == "screenshot") {
      std::string path;
      in >> path;
      Settle();
      Emit(std::string("screenshot ") + (driver_.screenshot(path) ? "1" : "0"));
    } else if (command == "row-of") {
      std::string table;
      in >> table;
      Emit("row-of " + RowOf(table, Rest(in)));
    } else if (command == "pick-photos" || command == "pick-documents") {
      std::vector<std::string> paths;
      for (std::string path; in >> path;) paths.push_back(path);
      const bool ok = Until([&] {
        return command == "pick-photos" ? pickers_.pickPhotos(paths)
                                        : pickers_.pickDocuments(paths);
      });
      Settle();
      Emit(command + (ok ? " 1" : " 0"));
    } else if (command == "locate") {
      location::Location fix;
      in >> fix.coordinate.latitude >> fix.coordinate.longitude;
      fix.horizontalAccuracy = 30;
      location::Placemark place;
      place.name = Rest(in);
      // The picker asks for permission, which the fake grants, and then
      // starts the updates that take the fix; the place follows the fix.
      bool ok = Until(
          [&] { return !locations_.managers.empty() && locations_.managers.back()->updating; });
      if (ok) locations_.managers.back()->deliver({fix});
      ok = ok && Until([&] {
             return !locations_.geocoders.empty() && locations_.geocoders.back()->answer({place});
           });
      Settle();
      Emit(std::string("locate ") + (ok ? "1" : "0"));
    } else if (command == "find") {
      std::string prefix;
      in >> prefix;
      std::string found;
      if (!prefix.empty() && driver_.window()) {
        VisitShown(*driver_.window(), [&](const UIView& view) {
          const std::string& id = view.accessibilityIdentifier();
          if (found.empty() && id.rfind(prefix, 0) == 0) found = id;
        });
      }
      Emit("find " + Field(found));
    } else if (command == "wait-value") {
      std::string id;
      in >> id;
      const std::string wanted = Rest(in);
      const auto value = [&] {
        auto view = driver_.find(id);
        return view ? view->accessibilityValue() : std::string();
      };
      const bool ok = Until([&] { return value() == wanted; });
      Emit(std::string("wait-value ") + (ok ? "1 " : "0 ") + Field(value()));
    } else if (command == "wait-label") {
      std::string table, label;
      in >> table >> label;
      const std::string wanted = Rest(in);
      std::vector<std::string> labels;
      const bool ok = Until([&] {
        labels.clear();
        auto cell = ShownRowHolding(table, wanted);
        if (cell) {
          VisitShown(*cell, [&](const UIView& view) {
            if (!view.accessibilityLabel().empty()) labels.push_back(view.accessibilityLabel());
          });
        }
        return std::find(labels.begin(), labels.end(), label) != labels.end();
      });
      Emit(std::string("wait-label ") + (ok ? "1 " : "0 ") + Joined(labels));
    } else if (command == "wait-image") {
      std::string id, hex;
      int off = 24;
      in >> id >> hex;
      if (!(in >> off)) off = 24;
      const long rgb = std::strtol(hex.c_str(), nullptr, 16);
      const int wanted[3] = {int(rgb >> 16) & 0xff, int(rgb >> 8) & 0xff, int(rgb) & 0xff};
      std::vector<std::string> colours;
      const bool ok = Until([&] {
        colours.clear();
        bool seen = false;
        auto view = driver_.find(id);
        if (!view) return false;
        VisitShown(*view, [&](const UIView& shown) {
          const auto* image = dynamic_cast<const UIImageView*>(&shown);
          if (image == nullptr || !image->image() || !image->image()->CGImage()) return;
          const CGImage& bitmap = *image->image()->CGImage();
          if (bitmap.width() < 1 || bitmap.height() < 1) return;
          const uint8_t* p = bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2);
          char text[8];
          snprintf(text, sizeof(text), "%02x%02x%02x", p[0], p[1], p[2]);
          colours.push_back(text);
          // A picture that went through JPEG is near the colour, not on it.
          bool near = true;
          for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - wanted[c]) <= off;
          seen = seen || near;
        });
        return seen;
      });
      Emit(std::string("wait-image ") + (ok ? "1 " : "0 ") + Joined(colours));
    } else if (command == "alert-titles") {
      std::vector<std::string> titles;
      auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
      if (alert) {
        for (const auto& action : alert->actions()) titles.push_back(action->title());
      }
      Emit("alert-titles " + Joined(titles));
    } else if (command == "me") {
      const auto& session = store_->loginSession.get();
      Emit("me " + Field(session ? session->userId : ""));
    } else if (command == "connection") {
      Emit("connection " + Field(store_->connectionState.get()));
    } else {
      Emit("unknown " + Field(command));
    }
  }

 private:
  void Settle() {
    for (int step = 0; step < 4; ++step) {
      Advance(0.1);
      NoteToasts();
    }
    driver_.finishAnimations();
    driver_.pump();
    NoteToasts();
  }

  // Every toast shown since the last "wait-toast", once each.
  void NoteToasts() {
    for (const std::string& toast : driver_.toasts()) {
      if (std::find(seenToasts_.begin(), seenToasts_.end(), toast) == seenToasts_.end()) {
        seenToasts_.push_back(toast);
      }
    }
  }

  // Moves the screens' clock by the real time gone since the last move, so
  // that a toast stays up about as long as a person would see it.
  void FollowRealTime() {
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double behind = real - movedSeconds_;
    if (behind > 0) Advance(std::min(behind, 0.1));
    NoteToasts();
  }

  // The screens' clock moves only forward: ahead of real time after a
  // settle, it waits for real time to catch up.
  void Advance(double seconds) {
    driver_.advance(seconds);
    movedSeconds_ += seconds;
  }

  bool Until(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!ready()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      FollowRealTime();
    }
    driver_.pump();
    return true;
  }

  std::string ScreenTexts() {
    std::vector<std::string> texts;
    if (driver_.window()) CollectTexts(*driver_.window(), texts);
    if (auto presented = driver_.presentedViewController()) {
      if (auto alert = std::dynamic_pointer_cast<UIAlertController>(presented)) {
        texts.push_back(alert->title());
        texts.push_back(alert->message().value_or(""));
      }
    }
    return Joined(texts);
  }

  std::string CellTexts(const std::string& table, NSIndexPath path) {
    auto view = std::dynamic_pointer_cast<UITableView>(driver_.find(table));
    if (!view || path.row >= view->numberOfRowsInSection(path.section)) {
      return "-";
    }
    auto cell = view->cellForRowAt(path);
    std::vector<std::string> texts;
    if (cell) CollectTexts(*cell, texts);
    return Joined(texts);
  }

  std::string RowOf(const std::string& table, const std::string& wanted) {
    auto view = std::dynamic_pointer_cast<UITableView>(driver_.find(table));
    if (!view) return "-";
    for (int row = 0; row < view->numberOfRowsInSection(0); ++row) {
      driver_.scrollToRow(table, {0, row});
      driver_.pump();
      if (CellTexts(table, {0, row}).find(wanted) != std::string::npos) {
        return "0 " + std::to_string(row);
      }
    }
    return "-";
  }

  // The cell of the first row of section 0 whose texts hold |wanted|, once
  // it is on screen; null when there is none. A row that is not shown is
  // scrolled to.
  std::shared_ptr<UITableViewCell> ShownRowHolding(const std::string& table,
                                                   const std::string& wanted) {
    auto view = std::dynamic_pointer_cast<UITableView>(driver_.find(table));
    if (!view) return nullptr;
    for (int pass = 0; pass < 2; ++pass) {
      for (const NSIndexPath& path : view->indexPathsForVisibleRows()) {
        if (path.section != 0) continue;
        if (CellTexts(table, path).find(wanted) != std::string::npos) {
          return view->cellForRowAt(path);
        }
      }
      if (pass == 0 && RowOf(table, wanted) == "-") return nullptr;
    }
    return nullptr;
  }

  std::string AlertText() {
    auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
    return alert ? alert->message().value_or("") : "";
  }

  // Its calendar is the real one: the store judges the server's times (a
  // message's age for its recall) against it.
  quorvel::testing::UIKitDriver driver_{std::chrono::system_clock::now()};
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  double movedSeconds_ = 0;
  // What the person picks comes from the walk's own files.
  platform::pickers::testing::FakePickers pickers_;
  platform::pickers::ScopedPickers scopedPickers_{&pickers_};
  // Where the device is, and the place's name, are the walk's.
  location::testing::FakeLocationServices locations_;
  std::vector<std::string> seenToasts_;
  platform::foundation::Application application_;
  platform::foundation::Bundle bundle_;
  platform::foundation::FileUserDefaults defaults_;
  platform::security::FileKeychain keychain_;
  RecordingAppShell appShell_;
  AppSettings settings_;
  std::shared_ptr<QuorvelNetworkService> network_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::unique_ptr<AppContext> context_;
  std::shared_ptr<QuorvelApplicationCoordinator> coordinator_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: app_screen_client <home folder> <built-in payload key>\n");
    return 2;
  }
  setenv("QUORVEL_HOME", argv[1], 1);
  setenv("QUORVEL_IM_BUILTIN_KEY", argv[2], 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The attachment panel offers its made-up test media (a second of sound
  // stands in for a recording: there may be no microphone).
  setenv("QUORVEL_UI_TEST_MEDIA", "1", 1);
  // The log encrypts to a key of the walk's own, as the app's does to the
  // deployment's (the upload takes encrypted logs only).
  const TestLogKeys logKeys;
  if (!logKeys.ok) return 1;
  setenv("QUORVEL_LOG_PUBLIC_KEY", logKeys.public_hex.c_str(), 1);
  unsetenv("QUORVEL_UI_TEST");
  ScreenSession session(argv[1]);
  if (!session.Start()) {
    fprintf(stderr, "app_screen_client: no payload key configured\n");
    return 1;
  }
  Emit("ready");
  // Commands arrive on a thread of their own and run on this one, the
  // screens' main thread, in order; the end of the input or "quit" ends it.
  std::mutex mutex;
  std::deque<std::string> pending;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      std::lock_guard<std::mutex> lock(mutex);
      pending.push_back(line);
    }
    done = true;
  });
  for (;;) {
    std::optional<std::string> line;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!pending.empty()) {
        line = pending.front();
        pending.pop_front();
      }
    }
    if (line) {
      session.Run(*line);
    } else if (done) {
      break;
    } else {
      session.Idle();
    }
  }
  reader.join();
  session.Stop();
  return 0;
}
