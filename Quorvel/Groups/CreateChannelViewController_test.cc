/*
 * Drives the form with typed text and taps, then answers the recorded createChannel call by hand.
 * The fixture pushes the form over a plain root screen, so the top of the navigation stack tells
 * whether the form has gone. A request stays pending until a test replies through created or fail,
 * which leaves room to check the busy state in between. Each test calls open first, since the
 * other helpers need its screen.
 */
#include "Quorvel/Groups/CreateChannelViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Groups/ChannelDetailViewController.h"
#include "Quorvel/Groups/ChannelScreenTest.h"
#include "gtest/gtest.h"

namespace {

using namespace platform::uikit;
using CreateChannelScreen = CreateChannelViewController;

class CreateChannelTest : public ChannelScreenTest {
 protected:
  void open() {
    root_ = std::make_shared<UIViewController>();
    show(root_);
    screen_ = std::make_shared<CreateChannelScreen>(store_, screens_);
    navigation_->pushViewController(screen_, false);
    settle();
  }
  void type(const std::string& name, const std::string& description) {
    ASSERT_TRUE(driver_.typeText("channelNameField", name));
    // An empty description leaves the field untouched, whereas " " is really typed and so reaches
    // the trimming in submit.
    if (!description.empty()) {
      ASSERT_TRUE(driver_.typeText("channelDescriptionField", description));
    }
  }
  // Both signs are needed: a button that is disabled without its spinner does not count as busy.
  bool busy() const {
    const auto& look = screen_->createButton()->configuration();
    return !screen_->createButton()->isEnabled() && look && look->showsActivityIndicator;
  }
  // Answers the creation with a channel of |id| (none: a reply without
  // details), the store's list then holding it.
  void created(const std::optional<std::string>& id) {
    std::shared_ptr<QuorvelChannelInfo> info;
    if (id) {
      info = std::make_shared<QuorvelChannelInfo>();
      info->channelId = *id;
      info->name = "News";
      info->ownerUserId = "u-1";
    }
    // Filled before the reply, so that whatever the store reads after the success already finds
    // the channel. Without an id the entry is "c-made".
    deps_.bridge->channels = {Channel(id.value_or("c-made"), "News", true)};
    // A fatal assertion returns from this helper, so a missing call is reported and not
    // dereferenced.
    ASSERT_NE(lastCall("createChannel"), nullptr);
    lastCall("createChannel")->succeed(info);
    settle();
  }

  std::shared_ptr<UIViewController> root_;
  std::shared_ptr<CreateChannelScreen> screen_;
};

TEST_F(CreateChannelTest, ABlankNameIsRefusedWithoutARequest) {
  open();
  type(" \n ", "Anything");
  ASSERT_TRUE(driver_.tap("createChannelButton"));
  settle();
  EXPECT_TRUE(toasted("请输入频道名称"));
  EXPECT_EQ(calls("createChannel"), 0u);
  EXPECT_TRUE(screen_->createButton()->isEnabled());
}

TEST_F(CreateChannelTest, ADoubleTapSendsOneTrimmedRequestWithThePrivateStatus) {
  open();
  type("  News \n", " ");
  screen_->visibilityControl()->selectSegment(1);
  ASSERT_TRUE(driver_.tap("createChannelButton"));
  // The result of the second tap is left unchecked, as a disabled button may refuse it. The direct
  // submit after it goes past the button and tests the flag.
  driver_.tap("createChannelButton");
  screen_->submit();
  settle();
  ASSERT_EQ(calls("createChannel"), 1u);
  RecordedCall* call = lastCall("createChannel");
  EXPECT_EQ(call->arg<std::string>(0), "News");
  EXPECT_EQ(call->arg<std::string>(1), "") << "no avatar";
  EXPECT_EQ(call->arg<int32_t>(2), 1);
  EXPECT_EQ(call->arg<std::string>(3), "") << "a blank description is sent empty";
  EXPECT_EQ(call->arg<std::string>(4), "") << "no extra";
  EXPECT_TRUE(busy());

  created("c-7");
  EXPECT_FALSE(busy());
  auto detail = std::dynamic_pointer_cast<ChannelDetailViewController>(top());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->channel().channelId, "c-7");
  EXPECT_TRUE(detail->channel().isOwned);
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"频道已创建"}) << "on the detail";
  // Back from the detail leads where the form was opened from: the filled
  // form would make a second channel of the same name with one more tap.
  ASSERT_EQ(navigation_->viewControllers().size(), 2u);
  // The two screens are the root and the detail; a form left in place would make three.
  EXPECT_NE(navigation_->viewControllers()[0], screen_);
  navigation_->popViewControllerAnimated(false);
  settle();
  EXPECT_EQ(top(), root_);
}

TEST_F(CreateChannelTest, AFailureFreesTheButtonAndKeepsTheFields) {
  open();
  type("News", "Daily");
  ASSERT_TRUE(driver_.tap("createChannelButton"));
  settle();
  EXPECT_EQ(lastCall("createChannel")->arg<int32_t>(2), 0) << "public unless chosen";
  lastCall("createChannel")->fail(-7);
  settle();
  EXPECT_TRUE(toasted("创建频道失败（-7）"));
  EXPECT_FALSE(busy());
  EXPECT_EQ(screen_->descriptionField()->text(), "Daily");
  // The same fields are sent again without retyping, which shows that the flag was cleared along
  // with the button.
  ASSERT_TRUE(driver_.tap("createChannelButton"));
  settle();
  EXPECT_EQ(calls("createChannel"), 2u);
}

TEST_F(CreateChannelTest, AChannelMadeWithoutDetailsIsReportedAsCreated) {
  open();
  type("News", "");
  ASSERT_TRUE(driver_.tap("createChannelButton"));
  settle();
  created(std::nullopt);
  // The reply is a success that carries no channel, so it must not end in the failure text.
  EXPECT_FALSE(toasted("创建频道失败（-1）"));
  EXPECT_EQ(top(), root_) << "the form goes, so that it invites no second channel";
  EXPECT_EQ(store_->channels.get().size(), 1u) << "the list below holds the new channel";
}

TEST_F(CreateChannelTest, Screenshot) {
  open();
  type("科技前沿", "");
  // No picture is compared: the test passes when keepScreenshot returns something that is not
  // empty.
  EXPECT_FALSE(driver_.keepScreenshot("channel_create").empty());
}

}  // namespace
