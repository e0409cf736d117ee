/*
 * Drives the bridge's mute, group creation, profile and upload operations against a fake core, and
 * compares what reached the core, what the completions heard, what the caches hold and what was
 * reported. A test starts an operation, runs the loops so that the request arrives, lets the fake
 * answer it, then reads the outcomes. That order matters, because the finish helpers assert that a
 * request is waiting. Outcomes() empties the list it returns, so each check covers only what
 * completed since the one before. Bridges made without an IM service show the local refusals.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridgeOperations_test.h"

namespace {

using Capture = FakeFailureCapture::Capture;
using Strings = std::vector<std::string>;
using Names = std::map<std::string, std::string>;

// Adds to the operations fixture a signed-in user, a completion for text results, and helpers that
// answer the core's open requests.
class NativeIMBridgeProfileTest : public qtest::NativeIMBridgeOperationsTest {
 protected:
  // A session's user, without a network service to start: the failed start's
  // report is dropped.
  void SignIn(const std::string& user = "alice") {
    QuorvelLoginSession session;
    session.userId = user;
    session.imToken = "token";
    session.imRouteHost = "im.example.test";
    session.imRoutePort = 1883;
    bridge_->connect(session);
    ASSERT_EQ(bridge_->currentUserId(), user);
    capture_->captures.clear();
    lines_.clear();
  }
  // Writes to the same list as Done(), so both kinds of completion can be compared in the order
  // they ran. A created group "g9" reads "ok g9".
  QuorvelNativeIMBridge::TextCompletion DoneText() {
    return [this](QuorvelNativeIMResult<std::string> result) {
      outcomes_.push_back(result.ok() ? "ok " + *result.value
                                      : "error " + std::to_string(result.error->code));
    };
  }
  // Core calls starting with |prefix|, in order.
  Strings Calls(const std::string& prefix) const {
    Strings out;
    for (const auto& c : core_.calls()) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
  // Code 0 answers with success, any other with that failure. The loops run afterwards so that the
  // completion has been called on return. A failed assertion leaves only this helper, not the test
  // that called it.
  void FinishGeneral(int code = 0) {
    ASSERT_TRUE(core_.finishGeneral(code));
    Run();
  }
  // An empty URL with code 0 is a successful upload that brought no address, a case of its own
  // beside a failure code.
  void FinishUpload(const std::string& url, int code = 0) {
    ASSERT_TRUE(core_.finishUpload(url, code));
    Run();
  }
};

TEST_F(NativeIMBridgeProfileTest, MutingTrimsTheMembersAndDropsBlankOnes) {
  bridge_->setGroupMembersMuted("g1", {"  u1 \n", "", "u2"}, true, Done());
  Run();
  ASSERT_EQ(core_.groupChanges().size(), 1u);
  // The last digit is the mute flag, 1 here and 0 for the unmuting below.
  EXPECT_EQ(core_.groupChanges()[0].call, "MuteGroupMember g1 [u1,u2] 1");
  EXPECT_TRUE(core_.groupChanges()[0].notifyLines.empty());
  FinishGeneral();
  bridge_->setGroupMembersMuted("g1", {"u3"}, false, Done());
  Run();
  EXPECT_EQ(core_.groupChanges().back().call, "MuteGroupMember g1 [u3] 0");
  FinishGeneral(251);
  EXPECT_EQ(Outcomes(), (Strings{"ok", "error 251"}));
  // Muting reports nothing.
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(capture_->captures.empty());

  // Nothing to mute, or no group: refused without a call.
  bridge_->setGroupMembersMuted("g1", {" ", "\n", ""}, true, Done());
  bridge_->setGroupMembersMuted(" ", {"u1"}, true, Done());
  MakeBridge(nullptr)->setGroupMembersMuted("g1", {"u1"}, true, Done());
  // Three different reasons, only blank members, a blank group and no service, give the same local
  // code.
  EXPECT_EQ(Outcomes(), Strings(3, "error -1"));
  // Still the two changes from above: no refused call reached the core.
  EXPECT_EQ(core_.groupChanges().size(), 2u);
}

TEST_F(NativeIMBridgeProfileTest, ACreatedGroupKeepsItsTrimmedNameUnderTheServersId) {
  bridge_->createGroup("  Team  ", {"u1", "u2"}, DoneText());
  Run();
  ASSERT_EQ(core_.groupChanges().size(), 1u);
  const qtest::FakeCore::GroupChange change = core_.groupChanges()[0];
  // No id (the server gives one), the name as given, no avatar, type 0.
  EXPECT_EQ(change.call, "CreateGroup |  Team  | 0 [u1,u2]");
  EXPECT_EQ(change.notifyLines, (std::vector<int32_t>{0}));
  EXPECT_EQ(change.notifyContent.type, QuorvelTipNotificationContent::getContentType());
  EXPECT_EQ(change.notifyContent.content, "创建群聊");
  ASSERT_TRUE(core_.finishCreateGroup("g9"));
  EXPECT_EQ(Outcomes(), (Strings{"ok g9"}));
  // The core was sent the padded name; the cache holds the trimmed one.
  EXPECT_EQ(bridge_->groupNamesById(), (Names{{"g9", "Team"}}));

  // A name that is the id itself, or blank, is not kept.
  bridge_->createGroup("g10", {"u1"}, DoneText());
  bridge_->createGroup("   ", {"u1"}, DoneText());
  Run();
  ASSERT_TRUE(core_.finishCreateGroup("g10"));
  ASSERT_TRUE(core_.finishCreateGroup("g11"));
  EXPECT_EQ(Outcomes(), (Strings{"ok g10", "ok g11"}));
  EXPECT_EQ(bridge_->groupNamesById(), (Names{{"g9", "Team"}}));

  // An answer without an id is a failure; the server's refusal is passed on,
  // and neither is reported.
  bridge_->createGroup("Empty", {"u1"}, DoneText());
  bridge_->createGroup("Refused", {"u1"}, DoneText());
  Run();
  // The first answer succeeds without an id and becomes the local -1; the second fails with 7,
  // which is passed on unchanged.
  ASSERT_TRUE(core_.finishCreateGroup(""));
  ASSERT_TRUE(core_.finishCreateGroup("", 7));
  Run();
  MakeBridge(nullptr)->createGroup("Team", {"u1"}, DoneText());
  EXPECT_EQ(Outcomes(), (Strings{"error -1", "error 7", "error -1"}));
  EXPECT_EQ(bridge_->groupNamesById(), (Names{{"g9", "Team"}}));
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(capture_->captures.empty());
}

TEST_F(NativeIMBridgeProfileTest, TheDisplayNameNeedsANameAndASession) {
  // Profile changes now go to the recording source, which answers by itself, so no finish call is
  // needed in this test.
  UseUserSource();
  bridge_->updateMyDisplayName("Neo", Done());  // nobody signed in
  SignIn();
  bridge_->updateMyDisplayName(" \n ", Done());
  MakeBridge(nullptr)->updateMyDisplayName("Neo", Done());
  EXPECT_EQ(Outcomes(), Strings(3, "error -1"));
  // None of the three refusals got as far as asking for a change.
  EXPECT_TRUE(users_->changes.empty());

  bridge_->updateMyDisplayName("  Neo ", Done());
  // The session may end before the answer: the user fetched again is the
  // one whose name changed.
  bridge_->disconnect(false);
  EXPECT_EQ(Outcomes(), (Strings{"ok"}));
  ASSERT_EQ(users_->changes.size(), 1u);
  EXPECT_EQ(users_->changes[0], (QuorvelUserSource::ProfileValues{{0, "Neo"}}));
  // The id was copied when the change was requested; read from the ended session, it could not be
  // counted on to be "alice".
  EXPECT_EQ(users_->reads, (Strings{"alice refresh"}));

  // The disconnect ended the session. Without a new one the next call would be refused with -1 and
  // never meet the chosen failure.
  SignIn();
  users_->failChangesWith = -100001;
  bridge_->updateMyDisplayName("Trinity", Done());
  EXPECT_EQ(Outcomes(), (Strings{"error -100001"}));
  EXPECT_EQ(users_->reads.size(), 1u);  // no refresh after a failure
  EXPECT_EQ(capture_->captures, (std::vector<Capture>{{"modify_my_display_name", kTargetURL,
                                                       "Core modify nickname error=-100001"}}));
}

TEST_F(NativeIMBridgeProfileTest, TheAvatarIsKeptForTheCurrentUserOnceChanged) {
  SignIn();
  bridge_->updateMyAvatar(std::nullopt, Done());
  bridge_->updateMyAvatar("", Done());
  MakeBridge(nullptr)->updateMyAvatar("https://cdn.example.test/a.jpg", Done());
  EXPECT_EQ(Outcomes(), Strings(3, "error -1"));
  EXPECT_TRUE(Calls("ModifyMyInfo").empty());

  bridge_->updateMyAvatar("https://cdn.example.test/a.jpg", Done());
  Run();
  // The change is sent as key and value: 1 stands before an avatar, where the display name was
  // sent under 0.
  EXPECT_EQ(Calls("ModifyMyInfo"), (Strings{"ModifyMyInfo 1=https://cdn.example.test/a.jpg"}));
  EXPECT_TRUE(bridge_->userAvatarsById().empty());  // not before the server took it
  FinishGeneral();
  EXPECT_EQ(Outcomes(), (Strings{"ok"}));
  EXPECT_EQ(bridge_->userAvatarsById(), (Names{{"alice", "https://cdn.example.test/a.jpg"}}));

  bridge_->updateMyAvatar("https://cdn.example.test/b.jpg", Done());
  Run();
  FinishGeneral(-100001);
  EXPECT_EQ(Outcomes(), (Strings{"error -100001"}));
  // The failed change to b.jpg leaves the URL that the server last accepted.
  EXPECT_EQ(bridge_->userAvatarsById(), (Names{{"alice", "https://cdn.example.test/a.jpg"}}));
  EXPECT_EQ(
      capture_->captures,
      (std::vector<Capture>{{"modify_my_avatar", kTargetURL, "Core modify avatar error=-100001"}}));
}

TEST_F(NativeIMBridgeProfileTest, AnUploadedAvatarBecomesTheAvatar) {
  SignIn();
  bridge_->uploadMyAvatar("", Fractions(), Done());
  MakeBridge(nullptr)->uploadMyAvatar("\xFF\xD8jpeg", Fractions(), Done());
  EXPECT_EQ(Outcomes(), Strings(2, "error -1"));
  EXPECT_TRUE(Calls("UploadGeneralMedia").empty());

  bridge_->uploadMyAvatar("\xFF\xD8jpeg", Fractions(), Done());
  Run();
  const Strings uploads = Calls("UploadGeneralMedia");
  ASSERT_EQ(uploads.size(), 1u);
  // The file name holds a new UUID on each run, so only its shape can be checked. The 6 is the
  // picture's size in bytes, two escaped ones and four letters; the 5 is the media type used for
  // avatars.
  EXPECT_TRUE(std::regex_match(
      uploads[0],
      std::regex("UploadGeneralMedia quorvel-avatar-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                 "[0-9A-F]{4}-[0-9A-F]{12}\\.jpg 6 5")))
      << uploads[0];
  // A total of zero gives no fraction, so this step is not passed on. The next one, 150 of 100, is
  // held at 1.0 where the plain quotient would be 1.5.
  ASSERT_TRUE(core_.progressUpload(10, 0));
  ASSERT_TRUE(core_.progressUpload(150, 100));
  Run();
  EXPECT_EQ(fractions_, (std::vector<double>{1.0}));
  FinishUpload("https://cdn.example.test/me.jpg");
  // The finished upload has sent its URL on as a profile change, which is now the open request.
  EXPECT_EQ(Calls("ModifyMyInfo"), (Strings{"ModifyMyInfo 1=https://cdn.example.test/me.jpg"}));
  EXPECT_TRUE(Outcomes().empty());  // the change decides
  FinishGeneral();
  EXPECT_EQ(Outcomes(), (Strings{"ok"}));
  EXPECT_EQ(bridge_->userAvatarsById(), (Names{{"alice", "https://cdn.example.test/me.jpg"}}));
}

TEST_F(NativeIMBridgeProfileTest, AnAvatarUploadFailsWithTheStepThatFailed) {
  SignIn();
  // The upload itself.
  bridge_->uploadMyAvatar("jpeg", nullptr, Done());
  Run();
  FinishUpload("", -100001);
  // An answer without a URL: the avatar change refuses it.
  bridge_->uploadMyAvatar("jpeg", nullptr, Done());
  Run();
  FinishUpload("");
  // The change after the upload.
  bridge_->uploadMyAvatar("jpeg", nullptr, Done());
  Run();
  FinishUpload("https://cdn.example.test/me.jpg");
  FinishGeneral(-100003);
  EXPECT_EQ(Outcomes(), (Strings{"error -100001", "error -1", "error -100003"}));
  // Only the third attempt got as far as changing the profile.
  EXPECT_EQ(Calls("ModifyMyInfo").size(), 1u);
  // Three failures leave two reports, each named after its own step. The missing URL in the middle
  // was refused locally and is not reported.
  EXPECT_EQ(
      capture_->captures,
      (std::vector<Capture>{{"upload_my_avatar", kTargetURL, "Core avatar upload error=-100001"},
                            {"modify_my_avatar", kTargetURL, "Core modify avatar error=-100003"}}));
  EXPECT_TRUE(bridge_->userAvatarsById().empty());
}

TEST_F(NativeIMBridgeProfileTest, StoryMediaUploadsAsVideoOrImageAndAnswersWithTheURL) {
  // No one is signed in here: story uploads need the service and some data, but no session.
  bridge_->uploadStoryMedia("mp4", "clip.mp4", QuorvelStoryContentType::video, Fractions(),
                            DoneText());
  bridge_->uploadStoryMedia("jpg", "photo.jpg", QuorvelStoryContentType::image, nullptr,
                            DoneText());
  bridge_->uploadStoryMedia("txt", "note.txt", QuorvelStoryContentType::text, nullptr, DoneText());
  Run();
  // Each payload is 3 bytes long. The number after it is the media type, 3 for the video and 1 for
  // the image, and the text story is sent with the image's type too.
  EXPECT_EQ(Calls("UploadGeneralMedia"),
            (Strings{"UploadGeneralMedia clip.mp4 3 3", "UploadGeneralMedia photo.jpg 3 1",
                     "UploadGeneralMedia note.txt 3 1"}));
  // Goes to the first upload, the only one given a progress callback: 25 of 100 is 0.25.
  ASSERT_TRUE(core_.progressUpload(25, 100));
  Run();
  EXPECT_EQ(fractions_, (std::vector<double>{0.25}));
  // One answer for each open upload: a URL, a success without one, and a failure from the core.
  FinishUpload("https://cdn.example.test/clip.mp4");
  FinishUpload("");
  FinishUpload("", -100001);
  bridge_->uploadStoryMedia("", "empty.jpg", QuorvelStoryContentType::image, nullptr, DoneText());
  MakeBridge(nullptr)->uploadStoryMedia("jpg", "p.jpg", QuorvelStoryContentType::image, nullptr,
                                        DoneText());
  // The last two are the empty data and the missing service, both refused before any upload.
  EXPECT_EQ(Outcomes(), (Strings{"ok https://cdn.example.test/clip.mp4", "error -1",
                                 "error -100001", "error -1", "error -1"}));
  // Of four failed calls, only the one that the core itself failed is reported.
  EXPECT_EQ(capture_->captures, (std::vector<Capture>{{"upload_story_media", kTargetURL,
                                                       "Core story media upload error=-100001"}}));
}

}  // namespace
