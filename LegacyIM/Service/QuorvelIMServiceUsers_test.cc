// Users, friends, the black list, the own profile and uploads over a real
// store, with the fake core for what is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMServiceStore_test.h"
#include "LegacyIM/Service/QuorvelUserSource.h"

namespace {

using qtest::IMServiceStoreTest;

// A user directory that writes down what reached it.
class RecordingUserSource : public QuorvelUserSource {
 public:
  void searchUser(const std::optional<std::string>& keyword, int64_t mode, int64_t page,
                  SearchUserSuccessBlock success, ErrorBlock) override {
    calls.push_back("searchUser " + keyword.value_or("") + " " + std::to_string(mode) + " " +
                    std::to_string(page));
    auto user = std::make_shared<QuorvelUserInfo>();
    user->userId = "found";
    if (success) success({user});
  }
  std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::optional<std::string>& userId,
                                               bool refresh) override {
    calls.push_back("getUserInfo " + userId.value_or("") + " " + (refresh ? "1" : "0"));
    auto user = std::make_shared<QuorvelUserInfo>();
    user->userId = userId;
    user->nickname = "from the directory";
    return user;
  }
  void modifyMyInfo(const ProfileValues& values, SuccessBlock success, ErrorBlock) override {
    calls.push_back("modifyMyInfo " + std::to_string(values.size()));
    if (success) success();
  }
  std::vector<std::string> calls;
};

class IMServiceUsersTest : public IMServiceStoreTest {
 protected:
  void TearDown() override {
    service().setUserSource({});
    IMServiceStoreTest::TearDown();
  }
  QuorvelIMService::UploadSuccessBlock LogUrl() {
    return [this](const std::string& url) { events_.push_back("success " + url); };
  }
  QuorvelIMService::ProgressBlock LogProgress() {
    return [this](int64_t sent, int64_t total) {
      events_.push_back("progress " + std::to_string(sent) + "/" + std::to_string(total));
    };
  }
};

TEST_F(IMServiceUsersTest, ModifyMyInfoSendsOneEntryPerKind) {
  service().modifyMyInfo({{QuorvelIMService::kProfileDisplayName, "Alice A."}}, LogSuccess(),
                         LogError());
  service().modifyMyInfo({{8, "{\"x\":1}"}, {1, "https://a/me.png"}, {int64_t(1) << 33, "v"}},
                         LogSuccess(), LogError());
  EXPECT_EQ(core_.calls(),
            (std::vector<std::string>{"ModifyMyInfo 0=Alice A.",
                                      "ModifyMyInfo 1=https://a/me.png,8={\"x\":1},2147483647=v"}));
  ASSERT_TRUE(core_.finishGeneral());
  ASSERT_TRUE(core_.finishGeneral(-5));
  EXPECT_TRUE(events_.empty()) << "blocks run on the main queue only";
  EXPECT_EQ(Events(), (std::vector<std::string>{"success", "error -5"}));
}

TEST_F(IMServiceUsersTest, UploadReportsProgressAndTheUrlOnTheMainQueue) {
  const std::string bytes("\x00\xff\x01jpeg", 7);
  service().uploadMedia("me.jpg", bytes, QuorvelIMService::kMediaAvatar, LogUrl(), LogProgress(),
                        LogError());
  service().uploadMedia(std::nullopt, "x", int64_t(1) << 40, LogUrl(), nullptr, LogError());
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{"UploadGeneralMedia me.jpg 7 5",
                                                     "UploadGeneralMedia  1 2147483647"}));
  ASSERT_TRUE(core_.progressUpload(3, 7));
  EXPECT_TRUE(events_.empty());
  ASSERT_TRUE(core_.finishUpload("https://media.test/me.jpg"));
  ASSERT_TRUE(core_.finishUpload("", 403));
  EXPECT_EQ(Events(), (std::vector<std::string>{"progress 3/7", "success https://media.test/me.jpg",
                                                "error 403"}));

  // Nothing to upload: the core's refusal still reaches the caller once.
  service().uploadMedia("empty", "", 0, LogUrl(), LogProgress(), LogError());
  EXPECT_EQ(core_.lastUploadData(), "");
  EXPECT_EQ(Events(), (std::vector<std::string>{"error -100002"}));
}

TEST_F(IMServiceUsersTest, AUserSourceAnswersInsteadOfTheCore) {
  auto source = std::make_shared<RecordingUserSource>();
  service().setUserSource(source);
  service().modifyMyInfo({{0, "A"}, {2, "1"}}, LogSuccess(), LogError());
  EXPECT_EQ(source->calls, std::vector<std::string>{"modifyMyInfo 2"});
  EXPECT_EQ(events_, std::vector<std::string>{"success"});
  EXPECT_EQ(core_.count("ModifyMyInfo"), 0);

  // Not kept alive: once it is gone the core answers again.
  source.reset();
  EXPECT_EQ(service().userSource(), nullptr);
  service().modifyMyInfo({{0, "A"}}, nullptr, nullptr);
  EXPECT_EQ(core_.count("ModifyMyInfo"), 1);
}

}  // namespace
