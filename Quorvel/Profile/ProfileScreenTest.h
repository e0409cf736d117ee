// The fixture of the profile screens' tests: a real session store on the
// recording fakes, its main queue the driver's virtual clock, a navigation
// stack to push onto, an avatar loader that answers when the test says, and
// an avatar picker that hands over what the test gives it.
#ifndef QUORVEL_PROFILE_PROFILESCREENTEST_H_
#define QUORVEL_PROFILE_PROFILESCREENTEST_H_

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Profile/ProfileNeighbours.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

// Every load waits for the test's answer, unless its address is cached.
class FakeAvatarLoader {
 public:
  using Image = ProfileAvatarRefresh::Image;
  struct Request {
    std::optional<std::string> address;
    std::function<void(Image)> done;
    std::shared_ptr<platform::http::HttpTask> task;
  };

  std::map<std::string, Image> cached;
  std::vector<Request> requests;

  static ProfileAvatarRefresh::Load loadFrom(std::shared_ptr<FakeAvatarLoader> loader) {
    return [loader](const std::optional<std::string>& address,
                    std::function<void(Image)> done) -> std::shared_ptr<platform::http::HttpTask> {
      if (!address || address->rfind("https://", 0) != 0) {
        done(nullptr);
        return nullptr;
      }
      if (auto hit = loader->cached.find(*address); hit != loader->cached.end()) {
        done(hit->second);
        return nullptr;
      }
      auto task = std::make_shared<platform::http::HttpTask>([] {});
      loader->requests.push_back({address, std::move(done), task});
      return task;
    };
  }
};

class FakeAvatarPicker : public ProfileAvatarPicker {
 public:
  void pickImage(platform::uikit::UIViewController&, Done done) override {
    ++shown;
    pending = std::move(done);
  }
  // The person's choice, answered on the picker's own thread in the app.
  void answer(std::optional<Picked> picked) {
    Done done = std::move(pending);
    pending = nullptr;
    if (done) done(std::move(picked));
  }
  int shown = 0;
  Done pending;
};

class ProfileScreenTest : public ::testing::Test {
 protected:
  ProfileScreenTest() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    // The screens listen on the default center.
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    neighbours_.avatarLoad = FakeAvatarLoader::loadFrom(loader_);
    neighbours_.avatarPicker = picker_;
    navigation_ = std::make_shared<platform::uikit::UINavigationController>(
        std::make_shared<platform::uikit::UIViewController>());
    driver_.show(navigation_);
  }
  ~ProfileScreenTest() override {
    deps_.dropPendingRequests();
    driver_.pump();
  }

  void signIn(const std::string& userId = "u-1") {
    store_->loginSession.set(
        QuorvelLoginSession{userId, "tok", false, "im.example.test", 1883, std::nullopt});
    deps_.bridge->currentUser = userId;
  }
  // The signed-in user's own record as the IM service holds it.
  std::shared_ptr<QuorvelUserInfo> setOwnRecord(std::optional<std::string> nickname,
                                                std::optional<std::string> avatar) {
    auto info = std::make_shared<QuorvelUserInfo>();
    info->userId = deps_.bridge->currentUser;
    info->nickname = std::move(nickname);
    info->avatar = std::move(avatar);
    deps_.im.users[deps_.bridge->currentUser] = info;
    return info;
  }
  // A store change as the store posts it, drawn.
  void storeChanged() {
    store_->postStateDidChange();
    driver_.pump();
  }
  // The newest toast on screen; empty when none shows.
  std::string lastToast() const {
    std::vector<std::string> shown = driver_.toasts();
    return shown.empty() ? "" : shown.back();
  }
  void push(std::shared_ptr<platform::uikit::UIViewController> screen) {
    navigation_->pushViewController(std::move(screen), false);
    driver_.pump();
  }
  void popToRoot() {
    navigation_->popToRootViewControllerAnimated(false);
    driver_.finishAnimations();
  }
  static std::shared_ptr<platform::uikit::UIImage> SolidImage(int side, uint8_t red) {
    std::vector<uint8_t> rgba(size_t(side) * side * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
    return platform::uikit::UIImage::imageWithCGImage(
        std::make_shared<platform::uikit::CGImage>(side, side, std::move(rgba)));
  }
  // In $QUORVEL_TEST_ARTIFACTS, else in the build folder's test-artifacts.
  bool screenshot(const std::string& name) {
    const char* folder = std::getenv("QUORVEL_TEST_ARTIFACTS");
    const std::filesystem::path dir = folder != nullptr ? folder : QUORVEL_TEST_ARTIFACTS_DIR;
    std::filesystem::create_directories(dir);
    return driver_.screenshot((dir / (name + ".png")).string());
  }

  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<FakeAvatarLoader> loader_ = std::make_shared<FakeAvatarLoader>();
  std::shared_ptr<FakeAvatarPicker> picker_ = std::make_shared<FakeAvatarPicker>();
  ProfileNeighbours neighbours_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
};

#endif  // QUORVEL_PROFILE_PROFILESCREENTEST_H_
