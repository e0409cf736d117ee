/*
 * Checks the user link's text format on its own, then the QR code page as its user meets it. Each
 * page test pushes a page while a fake photo library is installed, taps controls by their
 * identifiers and reads the outcome from toasts, labels, the pasteboard or the pictures the fake
 * recorded. Decoding a recorded picture checks link building and drawing together. Assertions look
 * at the last toast, so tests that save repeatedly advance the driver between saves.
 */
#include "Quorvel/Profile/QuorvelQRCodeViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Profile/ProfileScreenTest.h"
#include "Quorvel/Profile/QuorvelUserLink.h"
#include "platform/pickers/testing/fake_pickers.h"
#include "platform/qr/qr_decoder.h"
#include "platform/uikit/pasteboard.h"
#include "tests/support/scoped_env.h"

namespace {

using platform::pickers::PhotoAuthorizationStatus;
using platform::pickers::testing::FakePhotoLibrary;

// Scheme and host match in any case, but the parameter name must be exactly "id". The value is
// percent-decoded and then trimmed, so "%20abc%20" gives "abc", and the first of two ids wins.
// Text that is no link at all counts as an id once trimmed, unless nothing is left.
TEST(UserLinkTest, ReadsLinksAndBareIdsAndRefusesOtherLinks) {
  struct Case {
    std::string text;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"quorvel://user?id=abc", "abc"},
      {"QUORVEL://USER?id=abc", "abc"},
      {"quorvel://user?id=%20abc%20", "abc"},
      {"quorvel://user?x=1&id=abc&id=def", "abc"},
      {"quorvel://user?ID=abc", std::nullopt},
      {"quorvel://user?id=", std::nullopt},
      {"quorvel://user", std::nullopt},
      {"quorvel://user?uid=abc", std::nullopt},
      {"quorvel://group?id=abc", std::nullopt},
      {"https://example.test/user?id=abc", std::nullopt},
      {"  abc123\n", "abc123"},
      {" \n ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseUserLink(c.text), c.id) << c.text;
  }
}

// Without escaping, "a&id=b" would parse back as "a", since the first id parameter wins. In "p
// q+r" the space and the plus must stay distinct on the way back.
TEST(UserLinkTest, EveryReservedCharacterOfAnIdSurvivesTheRoundTrip) {
  EXPECT_EQ(buildUserLink("abc123"), "quorvel://user?id=abc123");
  EXPECT_EQ(buildUserLink("a&id=b"), "quorvel://user?id=a%26id%3Db");
  for (const std::string id : {"a&id=b", "x#y", "p q+r", "50%", "用户/1?", "a;b,c:d@e"}) {
    EXPECT_EQ(parseUserLink(buildUserLink(id)), id) << id;
  }
}

class QRCodePageTest : public ProfileScreenTest {
 protected:
  // The session belongs to the same "u1" that open() hands to the page.
  QRCodePageTest() { signIn("u1"); }

  std::shared_ptr<QuorvelQRCodeViewController> open(const std::string& name = "Kite") {
    page_ =
        std::make_shared<QuorvelQRCodeViewController>(store_, "u1", name, neighbours_.avatarLoad);
    push(page_);
    return page_;
  }
  // The ASSERT leaves only this helper when the button is missing; the calling test goes on to its
  // own checks.
  void save() {
    ASSERT_TRUE(driver_.tap("saveMyQRCode"));
    driver_.pump();
  }

  // Declared before installed_, which holds its address, so the library is built first and
  // destroyed after the installation ends.
  FakePhotoLibrary library_;
  platform::pickers::ScopedPhotoLibrary installed_{&library_};
  std::shared_ptr<QuorvelQRCodeViewController> page_;
};

TEST_F(QRCodePageTest, TheSavedPictureReadsBackAsTheUsersLink) {
  open();
  ASSERT_TRUE(page_->qrImageView()->image());
  save();
  EXPECT_EQ(lastToast(), "二维码已保存到 /pictures/Quorvel");
  ASSERT_EQ(library_.saved.size(), 1u);
  EXPECT_EQ(platform::qr::DecodeQrCodes(*library_.saved[0]),
            std::vector<std::string>{"quorvel://user?id=u1"});
  // Dark modules take the accent colour, on white.
  const auto& bitmap = *library_.saved[0];
  bool white = false, accent = false;
  // One row through the middle is enough, as it has to cross both light and dark modules.
  for (int x = 0; x < bitmap.width(); ++x) {
    const uint8_t* p = bitmap.pixel(x, bitmap.height() / 2);
    white |= p[0] == 255 && p[1] == 255 && p[2] == 255;
    accent |= p[0] == 13 && p[1] == 110 && p[2] == 253;
  }
  EXPECT_TRUE(white);
  EXPECT_TRUE(accent);
}

TEST_F(QRCodePageTest, TheSavedToastNamesTheFolderWithTheHomeWrittenAsATilde) {
  qtest::ScopedEnv home("HOME", "/home/ming");
  open();
  struct Case {
    std::string path;
    std::string toast;
  } cases[] = {
      {"/home/ming/图片/Quorvel/quorvel-1.png", "二维码已保存到 ~/图片/Quorvel"},
      {"/home/ming/quorvel-1.png", "二维码已保存到 ~"},
      {"/home/mingming/Pictures/quorvel-1.png", "二维码已保存到 /home/mingming/Pictures"},
  };
  // The third path starts with the text of HOME but lies outside that folder: a bare prefix match
  // would turn it into "~ming/Pictures".
  for (const Case& c : cases) {
    library_.savedPath = c.path;
    save();
    EXPECT_EQ(lastToast(), c.toast) << c.path;
    driver_.advance(3);
  }
}

TEST_F(QRCodePageTest, SavingAsksOnceForAccessAndReportsEachOutcome) {
  open();
  library_.status = PhotoAuthorizationStatus::notDetermined;
  library_.answer = PhotoAuthorizationStatus::denied;
  save();
  EXPECT_EQ(library_.authorizationRequests, 1);
  EXPECT_EQ(lastToast(), "没有照片权限，无法保存二维码");
  EXPECT_TRUE(library_.saved.empty());
  driver_.advance(3);

  save();  // refused once: not asked again
  EXPECT_EQ(library_.authorizationRequests, 1);
  EXPECT_EQ(lastToast(), "没有照片权限，无法保存二维码");
  driver_.advance(3);

  // Limited access is enough to attempt the save. The fake records the picture even though it then
  // reports failure, hence one saved entry beside the failure toast.
  library_.status = PhotoAuthorizationStatus::notDetermined;
  library_.answer = PhotoAuthorizationStatus::limited;
  library_.saveFails = true;
  save();
  EXPECT_EQ(library_.saved.size(), 1u);
  EXPECT_EQ(lastToast(), "二维码保存失败");
}

// At first each candidate is refused: the record's name is "你", the display name equals the id,
// and the username equals the mobile. The name line falls back to a fixed text and the id stands
// alone. Then the blank record name gives way to "Kite Flyer", and "kite" may precede the id.
TEST_F(QRCodePageTest, NameAndIdLinesSkipTheIdTheMobileAndYou) {
  store_->mobile.set("13800000000");
  setOwnRecord("你", std::nullopt)->username = "13800000000";
  open("u1");
  EXPECT_EQ(driver_.text("myQRCodeName"), "Quorvel 用户");
  EXPECT_EQ(driver_.text("myQRCodeUserId"), "u1");
  popToRoot();

  setOwnRecord(" ", std::nullopt)->username = "kite";
  open("Kite Flyer");
  EXPECT_EQ(driver_.text("myQRCodeName"), "Kite Flyer");
  EXPECT_EQ(driver_.text("myQRCodeUserId"), "kite  ·  u1");
}

TEST_F(QRCodePageTest, CopyingPutsTheBareIdOnThePasteboard) {
  open();
  ASSERT_TRUE(driver_.tap("copyMyQRCodeUserId"));
  driver_.pump();
  EXPECT_EQ(platform::uikit::UIPasteboard::generalPasteboard().string(), "u1");
  EXPECT_EQ(lastToast(), "Quorvel ID 已复制");
}

TEST_F(QRCodePageTest, Screenshot) {
  setOwnRecord("Kite", std::nullopt)->username = "kite";
  open();
  driver_.finishAnimations();
  EXPECT_TRUE(screenshot("qr_code_page"));
}

}  // namespace
