/*
 * Drives the editing screen through taps and typing and answers its backend calls by hand. The
 * fixture signs in "u-1" with the nickname "小王" and no avatar, and open() pushes a new screen that
 * the other helpers then use. Calls are recorded in deps_.bridge->log and deps_.im.log and wait
 * for succeed() or fail(), which lets a test look at the screen while a request is under way.
 * pump() then lets queued work run before the outcome is checked. An avatar change takes two such
 * calls, "uploadMedia" and then "updateMyAvatar", and either can fail.
 */
#include "Quorvel/Profile/ProfileEditViewController.h"

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Quorvel/Profile/ProfileEditCells.h"
#include "Quorvel/Profile/ProfileScreenTest.h"
#include "platform/foundation/whitespace.h"
#include "platform/graphics/image_codec.h"

namespace {

using namespace platform::uikit;

class ProfileEditTest : public ProfileScreenTest {
 protected:
  ProfileEditTest() {
    signIn("u-1");
    setOwnRecord("小王", std::nullopt);
  }

  // Call this before the other helpers, as they work on screen_; opening again replaces it.
  std::shared_ptr<ProfileEditViewController> open() {
    screen_ = std::make_shared<ProfileEditViewController>(store_, neighbours_);
    push(screen_);
    return screen_;
  }
  // Looked up afresh on each use: a reload builds a new cell, so a pointer kept from earlier would
  // show the old state.
  std::shared_ptr<ProfileEditAvatarCell> avatarRow() {
    return std::dynamic_pointer_cast<ProfileEditAvatarCell>(
        screen_->tableView()->cellForRowAt({0, 0}));
  }
  // Replaces the nickname the way a person does: clears it, types anew.
  void typeName(const std::string& name) {
    screen_->displayNameField()->setText("");
    ASSERT_TRUE(driver_.typeText("profileDisplayNameField", name));
  }
  static std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  }
  // A picked photo, as the library hands it over.
  static std::string PhotoBytes(uint8_t red) {
    // PNG on purpose, so the upload test shows that the screen encodes the picture again as JPEG.
    return *UIImagePNGRepresentation(*SolidImage(40, red));
  }
  void pickPhoto(const std::string& bytes) {
    ASSERT_TRUE(driver_.tapRow("profileEditTable", {0, 0}));
    // Expects the first showing of the picker, so a test that picks twice has to reset the count
    // in between.
    ASSERT_EQ(picker_->shown, 1);
    picker_->answer(ProfileAvatarPicker::Picked{bytes});
    // The decoded picture reaches the screen through the main queue, so the upload starts only
    // once that has run.
    driver_.pump();
  }

  std::shared_ptr<ProfileEditViewController> screen_;
};

TEST_F(ProfileEditTest, TheScreenLoadsTheStoredNicknameAndTheAccount) {
  store_->mobile.set("");
  // The surrounding spaces show that the stored nickname is trimmed before it is displayed.
  setOwnRecord("  小王 ", std::nullopt);
  open();
  EXPECT_EQ(screen_->title(), "编辑资料");
  EXPECT_EQ(screen_->displayNameField()->text(), "小王");
  EXPECT_EQ(screen_->originalDisplayName(), "小王");
  EXPECT_EQ(driver_.text("profileDisplayNameField"), "小王");
  auto account =
      std::dynamic_pointer_cast<ProfileEditAccountCell>(screen_->tableView()->cellForRowAt({1, 0}));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->userIdValueLabel()->text(), "u-1");
  EXPECT_EQ(account->mobileValueLabel()->text(), "未设置");
  EXPECT_EQ(avatarRow()->subtitleLabel()->text(), "点击更换头像");
  size_t fetched = 0;
  // Only "getUserInfo" calls whose second argument is true are counted; other lookups of the
  // record do not matter here.
  for (const RecordedCall& call : deps_.im.log.calls()) {
    fetched += call.name == "getUserInfo" && call.arg<bool>(1) ? 1 : 0;
  }
  EXPECT_EQ(fetched, 1u) << "the record is fetched afresh once";
}

TEST_F(ProfileEditTest, NicknamesAreCountedInUserPerceivedCharacters) {
  struct Case {
    std::string name;
    bool saves;
  };
  // A thumb with a skin tone is two code points and one character.
  const std::vector<Case> cases = {
      {Repeated("😀", 32), true},        {Repeated("😀", 33), false},
      {Repeated("👍🏽", 32), true}, {Repeated("字", 32), true},
      {Repeated("字", 33), false},      {"  " + Repeated("a", 32) + "  ", true},
  };
  // The 32 thumbs are 64 code points and must still be saved, so a count of code points or bytes
  // would fail here. The padded name is 36 characters as typed and 32 once trimmed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    // Cleared for each case, so the counts below belong to this name alone.
    deps_.bridge->log.clear();
    typeName(c.name);
    ASSERT_TRUE(driver_.tap("profileEditSaveButton"));
    driver_.pump();
    if (c.saves) {
      ASSERT_EQ(deps_.bridge->log.count("updateMyDisplayName"), 1u);
      EXPECT_EQ(deps_.bridge->log.last("updateMyDisplayName")->arg<std::string>(0),
                platform::foundation::TrimmingWhitespaceAndNewlines(c.name));
      EXPECT_TRUE(screen_->isSaving());
      // Answered only after isSaving() was checked, since the answer ends the save.
      deps_.bridge->log.last("updateMyDisplayName")->succeed({});
      driver_.pump();
      // The screen is popped with an animation, so the stack is counted after it has finished.
      driver_.finishAnimations();
      EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "a saved name closes the screen";
    } else {
      EXPECT_EQ(deps_.bridge->log.count("updateMyDisplayName"), 0u);
      EXPECT_EQ(lastToast(), "昵称不能超过 32 个字符");
      // A refused name leaves the screen open; it is removed so that the next case starts from the
      // root.
      popToRoot();
    }
  }
}

TEST_F(ProfileEditTest, EmptyUnchangedAndFailedSavesSayWhy) {
  open();
  typeName("   ");
  ASSERT_TRUE(driver_.tap("profileEditSaveButton"));
  EXPECT_EQ(lastToast(), "昵称不能为空");
  // The refused save puts the cursor back into the field.
  EXPECT_TRUE(screen_->displayNameField()->isFirstResponder());

  // The return key saves as the button does.
  typeName("  小王 ");
  // Trimmed, the text equals the original name, so the save stops at the unchanged check without a
  // call.
  screen_->displayNameField()->pressReturn();
  EXPECT_EQ(lastToast(), "没有需要保存的修改");
  EXPECT_EQ(deps_.bridge->log.count("updateMyDisplayName"), 0u);

  typeName("小李");
  screen_->displayNameField()->pressReturn();
  ASSERT_EQ(deps_.bridge->log.count("updateMyDisplayName"), 1u);
  // A second save while the first runs starts nothing.
  driver_.tap("profileEditSaveButton");
  EXPECT_EQ(deps_.bridge->log.count("updateMyDisplayName"), 1u);
  deps_.bridge->log.last("updateMyDisplayName")->fail(-5);
  driver_.pump();
  EXPECT_EQ(lastToast(), "保存失败（-5）");
  EXPECT_FALSE(screen_->isSaving());
  // After a failure the typed name stays in the field, and the stack still holds the root and this
  // screen.
  EXPECT_EQ(screen_->displayNameField()->text(), "小李");
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

TEST_F(ProfileEditTest, AServerNicknameReplacesOnlyTheUntouchedField) {
  open();
  setOwnRecord("新名字", std::nullopt);
  storeChanged();
  // The field still held the original name, so both it and the original follow the record.
  EXPECT_EQ(screen_->displayNameField()->text(), "新名字");
  EXPECT_EQ(screen_->originalDisplayName(), "新名字");

  typeName("我自己的");
  // Focus alone would protect the text. Giving it up proves that a name differing from the
  // original is kept for its own sake.
  screen_->displayNameField()->resignFirstResponder();
  setOwnRecord("又一个", std::nullopt);
  storeChanged();
  EXPECT_EQ(screen_->displayNameField()->text(), "我自己的");
}

TEST_F(ProfileEditTest, ThePickedAvatarIsUploadedAsAJPEGAvatarFile) {
  open();
  pickPhoto(PhotoBytes(200));
  RecordedCall* upload = deps_.im.log.last("uploadMedia");
  ASSERT_NE(upload, nullptr);
  // The file name must carry a random UUID in capitals: the third group starts with 4 for its
  // version, the fourth with 8, 9, A or B for its variant.
  EXPECT_TRUE(std::regex_match(
      upload->arg<std::string>(0),
      std::regex("quorvel-avatar-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                 "[0-9A-F]{12}\\.jpg")))
      << upload->arg<std::string>(0);
  EXPECT_EQ(upload->arg<int32_t>(2), 5);
  const std::string& jpeg = upload->arg<std::string>(1);
  ASSERT_GE(jpeg.size(), 3u);
  // Every JPEG stream opens with these bytes, and the PNG that was picked does not.
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  ASSERT_TRUE(ImageWithData(jpeg));
  EXPECT_EQ(ImageWithData(jpeg)->size().width, 40);

  // While it runs: the spinner, and neither the picker nor a save starts.
  EXPECT_TRUE(screen_->isUploadingAvatar());
  EXPECT_EQ(avatarRow()->subtitleLabel()->text(), "头像上传中…");
  EXPECT_TRUE(avatarRow()->activityIndicator()->isAnimating());
  EXPECT_TRUE(avatarRow()->chevronImageView()->isHidden());
  driver_.tapRow("profileEditTable", {0, 0});
  // Still 1: the tap during the upload did not show the picker again.
  EXPECT_EQ(picker_->shown, 1);
  typeName("小李");
  driver_.tap("profileEditSaveButton");
  // The name is valid and changed, so only the running upload can have held the save back.
  EXPECT_EQ(deps_.bridge->log.count("updateMyDisplayName"), 0u);

  // Kept to compare identity later: the same image object must remain, not merely one that looks
  // alike.
  const auto picked = screen_->avatar().image();
  // The new address has to be in the record before the upload ends, because the screen reads it
  // back from the store.
  setOwnRecord("小王", "https://img.example.test/new.png");
  upload->succeed(std::optional<std::string>("https://img.example.test/new.png"));
  driver_.pump();
  RecordedCall* modify = deps_.bridge->log.last("updateMyAvatar");
  ASSERT_NE(modify, nullptr);
  EXPECT_EQ(modify->arg<std::string>(0), "https://img.example.test/new.png");
  modify->succeed({});
  driver_.pump();
  EXPECT_EQ(lastToast(), "头像已更新");
  EXPECT_FALSE(screen_->isUploadingAvatar());
  EXPECT_EQ(avatarRow()->subtitleLabel()->text(), "点击更换头像");
  // The picked image stays; the new address is not downloaded again.
  EXPECT_EQ(screen_->avatar().image(), picked);
  EXPECT_EQ(screen_->avatar().url(), "https://img.example.test/new.png");
  EXPECT_TRUE(loader_->requests.empty());
}

TEST_F(ProfileEditTest, AFailedUploadShowsThePreviousAvatarAgain) {
  const auto stored = SolidImage(16, 10);
  // A cached picture is there as soon as the screen opens, so the test has a known avatar to
  // return to.
  loader_->cached["https://img.example.test/old.png"] = stored;
  setOwnRecord("小王", "https://img.example.test/old.png");
  open();
  ASSERT_EQ(screen_->avatar().image(), stored);

  pickPhoto(PhotoBytes(250));
  EXPECT_NE(screen_->avatar().image(), stored);
  // The first of the two calls fails, so the profile is not changed at all.
  deps_.im.log.last("uploadMedia")->fail(-100);
  driver_.pump();
  EXPECT_EQ(lastToast(), "头像更新失败（-100）");
  EXPECT_FALSE(screen_->isUploadingAvatar());
  EXPECT_EQ(screen_->avatar().image(), stored);
  EXPECT_EQ(screen_->avatar().url(), "https://img.example.test/old.png");
  ASSERT_NE(deps_.bridge->log.last("reportNetworkFailure"), nullptr);
  EXPECT_EQ(deps_.bridge->log.last("reportNetworkFailure")->arg<std::string>(0),
            "upload_my_avatar");
  EXPECT_EQ(deps_.bridge->log.last("reportNetworkFailure")->arg<std::string>(1),
            "Core avatar upload error=-100");

  // Refused profile change: the same.
  picker_->shown = 0;
  pickPhoto(PhotoBytes(120));
  deps_.im.log.last("uploadMedia")->succeed(std::optional<std::string>("https://x.test/n.png"));
  driver_.pump();
  // This time the file was uploaded and the second call fails; the old avatar must come back just
  // the same.
  deps_.bridge->log.last("updateMyAvatar")->fail(-7);
  driver_.pump();
  EXPECT_EQ(lastToast(), "头像更新失败（-7）");
  EXPECT_EQ(screen_->avatar().image(), stored);
}

TEST_F(ProfileEditTest, NothingOrSomethingUnreadablePicked) {
  open();
  ASSERT_TRUE(driver_.tapRow("profileEditTable", {0, 0}));
  // Closing the picker without a choice is no error, so neither a toast nor an upload may follow.
  picker_->answer(std::nullopt);
  driver_.pump();
  EXPECT_TRUE(driver_.toasts().empty());
  EXPECT_EQ(deps_.im.log.count("uploadMedia"), 0u);

  for (const std::optional<std::string>& data :
       {std::optional<std::string>(), std::optional<std::string>("not a picture")}) {
    // Tapped directly rather than through pickPhoto(), which insists on a single showing. Each
    // pass can open the picker again because a failed read never starts an upload.
    ASSERT_TRUE(driver_.tapRow("profileEditTable", {0, 0}));
    picker_->answer(ProfileAvatarPicker::Picked{data});
    driver_.pump();
    EXPECT_EQ(lastToast(), "头像读取失败");
  }
  EXPECT_EQ(deps_.im.log.count("uploadMedia"), 0u);
  EXPECT_FALSE(screen_->isUploadingAvatar());
}

TEST_F(ProfileEditTest, ScreenshotOfTheEditingPage) {
  store_->mobile.set("13800138000");
  setOwnRecord("王小明", std::nullopt);
  open();
  EXPECT_TRUE(screenshot("profile_edit"));
  // The upload is left unanswered, so the second picture shows the row with its spinner.
  pickPhoto(PhotoBytes(30));
  EXPECT_TRUE(screenshot("profile_edit_uploading"));
}

}  // namespace
