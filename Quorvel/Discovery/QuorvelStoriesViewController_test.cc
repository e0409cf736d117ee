/*
 * Drives the stories screen with a recording API client in place of a server. A test puts stories
 * or flags into the store, announces the change, acts through the driver and then looks at the
 * tray, the table, the presented controller and the recorded calls. A recorded call stays open
 * until the test answers it with succeed or failWith, and a pump then lets the waiting store task
 * go on. Image loads are held back in the same way. Helpers that read the screen need open()
 * first.
 */
#include "Quorvel/Discovery/QuorvelStoriesViewController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Discovery/DiscoveryScreenTest.h"
#include "Quorvel/Discovery/QuorvelStoryCell.h"
#include "Quorvel/Discovery/QuorvelStoryComposerViewController.h"
#include "Quorvel/Discovery/QuorvelStoryImageLoad.h"
#include "Quorvel/Discovery/QuorvelStoryImageViewController.h"
#include "Quorvel/Discovery/QuorvelStoryTextViewController.h"
#include "platform/media/testing/fake_video_player_view.h"
#include "platform/media/video_player_view_controller.h"

namespace {

using namespace platform::uikit;

// Derives the nickname from the user id, so user B is expected on screen as "昵称B". Type 0 stands
// for text, 1 for an image and 2 for a video in these tests. The text, avatar and media fields are
// left unset for the test to fill in.
QuorvelStory Story(const std::string& id, const std::string& user, int64_t createdAt,
                   bool viewed = false, int64_t type = 0) {
  QuorvelStory story;
  story.storyId = id;
  story.userId = user;
  story.nickname = "昵称" + user;
  story.createdAt = createdAt;
  story.viewed = viewed;
  story.contentType = type;
  return story;
}

// Image loads wait until the test answers them.
class PendingImages {
 public:
  // The hook captures this object and appends to pending. Since pending is declared before
  // scoped_, it is built first and destroyed last, so the hook cannot reach a dead vector.
  PendingImages()
      : scoped_([this](const std::string& url, std::function<void(QuorvelStoryImage)> done) {
          pending.push_back({url, std::move(done)});
        }) {}
  struct Load {
    std::string url;
    std::function<void(QuorvelStoryImage)> done;
  };
  std::vector<Load> pending;

 private:
  ScopedStoryImageLoad scoped_;
};

// Makes an 8 by 8 RGBA image: 256 bytes start at 255, then every fourth one from index 0 becomes
// the red value. Solid(10) has pixels of 10, 255, 255, 255, which differ from those of Solid(20).
std::shared_ptr<UIImage> Solid(uint8_t red) {
  std::vector<uint8_t> rgba(size_t(8) * 8 * 4, 255);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(8, 8, std::move(rgba)));
}

class StoriesScreenTest : public DiscoveryScreenTest {
 protected:
  StoriesScreenTest() {
    api_ = std::make_shared<RecordingAPIClient>(
        AppEnvironment{AppEnvironment::Flavor::development, "https://api.example.test"});
  }
  // The test's own client holds calls that hold the store's tasks.
  ~StoriesScreenTest() override {
    // Clearing the log lets go of the held calls, and the pump gives their tasks a chance to end.
    // This must happen here, while the base fixture's driver and store still exist.
    api_->log.clear();
    driver_.pump();
  }
  void open() {
    // The client goes in before the screen is shown, because appearing starts a refresh at once
    // and that call should reach the recorder.
    store_->apiClient.set({api_});
    screen_ = std::make_shared<QuorvelStoriesViewController>(store_);
    show(screen_);
    driver_.finishAnimations();
  }
  // Sets the list and then announces the change, which is what makes the screen reload its table
  // and update the tray.
  void setStories(std::vector<QuorvelStory> stories) {
    store_->stories.set(std::move(stories));
    storeChanged();
  }
  // Lists the identifiers in tray order, with the add button among them.
  std::vector<std::string> trayIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& item : screen_->storyTray()->items())
      ids.push_back(item->accessibilityIdentifier());
    return ids;
  }
  // Null when nothing has this identifier or when the view found is of another type.
  std::shared_ptr<QuorvelStoryTrayItemView> trayItem(const std::string& identifier) const {
    return std::dynamic_pointer_cast<QuorvelStoryTrayItemView>(driver_.find(identifier));
  }
  std::shared_ptr<UITableView> table() const {
    return std::dynamic_pointer_cast<UITableView>(driver_.find("storiesTable"));
  }
  std::shared_ptr<UIViewController> presented() const { return screen_->presentedViewController(); }
  // Ends the presentation fully before the next step, so that the screen is free to present again.
  void closePresented() {
    screen_->dismiss(false);
    driver_.finishAnimations();
  }

  std::shared_ptr<RecordingAPIClient> api_;
  std::shared_ptr<QuorvelStoriesViewController> screen_;
  PendingImages images_;
};

TEST_F(StoriesScreenTest, TrayOrderOpeningAndOwnDeletes) {
  signIn("A");
  open();
  // The store keeps stories newest first.
  setStories({Story("a1", "A", 900), Story("b3", "B", 800, true), Story("c1", "C", 700),
              Story("b2", "B", 600), Story("b1", "B", 500, true)});
  // A is signed in, so A's own story gives no item beside the add button. B's three stories share
  // one item, which stands before C's; B's newest is 800 and C's is 700.
  EXPECT_EQ(
      trayIdentifiers(),
      (std::vector<std::string>{"storiesTrayAddButton", "storiesTrayItem.B", "storiesTrayItem.C"}));
  EXPECT_EQ(trayItem("storiesTrayItem.B")->accessibilityLabel(), "昵称B");
  // One unseen story, b2, is enough to make the whole publisher unread, although b3 and b1 have
  // been seen.
  EXPECT_EQ(trayItem("storiesTrayItem.B")->accessibilityValue(), "未读动态");
  EXPECT_EQ(trayItem("storiesTrayAddButton")->accessibilityValue(), "发布动态");
  EXPECT_FALSE(driver_.keepScreenshot("stories_tray").empty());

  // B's newest story is seen; the next one is not: that one opens.
  ASSERT_TRUE(driver_.tap("storiesTrayItem.B"));
  driver_.finishAnimations();
  auto detail = std::dynamic_pointer_cast<QuorvelStoryTextViewController>(presented());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->story().storyId, "b2");
  // Checked first because n - 2 below would wrap around with fewer than two lines. The tap is
  // expected to be logged before the selection.
  ASSERT_GE(deps_.network.logLines.size(), 2u);
  const size_t n = deps_.network.logLines.size();
  EXPECT_NE(deps_.network.logLines[n - 2].find("Stories tray item tapped title=昵称B"),
            std::string::npos);
  EXPECT_NE(deps_.network.logLines[n - 1].find(
                "Stories tray selected story=b2 contentType=0 hasMedia=false"),
            std::string::npos);
  ASSERT_NE(api_->log.last("markStoryViewed"), nullptr);
  EXPECT_EQ(api_->log.last("markStoryViewed")->arg<std::string>(0), "b2");
  // The report was still open while the viewer was up. Answering it marks b2 as seen, and with it
  // B has nothing unread left.
  api_->log.last("markStoryViewed")->succeed(QuorvelNothing{});
  driver_.pump();
  closePresented();
  EXPECT_EQ(trayItem("storiesTrayItem.B")->accessibilityValue(), "已读动态");
  // All seen: the newest opens.
  ASSERT_TRUE(driver_.tap("storiesTrayItem.B"));
  driver_.finishAnimations();
  detail = std::dynamic_pointer_cast<QuorvelStoryTextViewController>(presented());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->story().storyId, "b3");
  closePresented();

  // Only A's row can be swiped away.
  ASSERT_EQ(table()->numberOfRowsInSection(0), 5);
  // Row 1 is b3, which belongs to B; row 0 is a1, the signed-in user's own.
  EXPECT_FALSE(table()->trailingSwipeActionsForRow({0, 1}).has_value());
  std::optional<UISwipeActionsConfiguration> own = table()->trailingSwipeActionsForRow({0, 0});
  ASSERT_TRUE(own.has_value());
  ASSERT_EQ(own->actions.size(), 1u);
  EXPECT_EQ(own->actions[0]->title, "删除");
  EXPECT_EQ(own->actions[0]->style, UIContextualActionStyle::destructive);
  std::vector<bool> completions;
  // Calls the handler directly, as a swipe would. It only starts a task, so the pump is needed
  // before the call shows up in the log.
  own->actions[0]->handler(*own->actions[0], *table(),
                           [&completions](bool done) { completions.push_back(done); });
  driver_.pump();
  ASSERT_NE(api_->log.last("deleteStory"), nullptr);
  EXPECT_EQ(api_->log.last("deleteStory")->arg<std::string>(0), "a1");
  api_->log.last("deleteStory")->succeed(QuorvelNothing{});
  driver_.pump();
  // Comparing the whole vector also proves that the completion ran exactly once, although the
  // wrapper's destructor calls finish again.
  EXPECT_EQ(completions, std::vector<bool>{true});
  EXPECT_EQ(table()->numberOfRowsInSection(0), 4);
}

TEST_F(StoriesScreenTest, AFailedDeleteCompletesWithFalseAndWithoutASessionNothingIsDeletable) {
  signIn("A");
  open();
  setStories({Story("a1", "A", 900), Story("b1", "B", 800)});
  std::optional<UISwipeActionsConfiguration> own = table()->trailingSwipeActionsForRow({0, 0});
  ASSERT_TRUE(own.has_value());
  std::vector<bool> completions;
  own->actions[0]->handler(*own->actions[0], *table(),
                           [&completions](bool done) { completions.push_back(done); });
  driver_.pump();
  // The failure reaches the screen as a result of false, and the story must stay in the list.
  api_->log.last("deleteStory")->failWith(QuorvelClientError::transport("网络不可用"));
  driver_.pump();
  EXPECT_EQ(completions, std::vector<bool>{false});
  EXPECT_EQ(table()->numberOfRowsInSection(0), 2);

  // The stories stay as they were and only the session goes, so the same row that offered deletion
  // above must now offer none.
  store_->loginSession.set(std::nullopt);
  storeChanged();
  EXPECT_FALSE(table()->trailingSwipeActionsForRow({0, 0}).has_value());
  // Without a session every publisher has an item.
  EXPECT_EQ(
      trayIdentifiers(),
      (std::vector<std::string>{"storiesTrayAddButton", "storiesTrayItem.A", "storiesTrayItem.B"}));
}

TEST_F(StoriesScreenTest, AFullTrayScrollsSideways) {
  signIn("A");
  open();
  std::vector<QuorvelStory> stories;
  // Eight publishers with one story each, at times 100 down to 93, which keeps the newest-first
  // order of the store.
  for (int i = 0; i < 8; ++i)
    stories.push_back(Story("s" + std::to_string(i), "P" + std::to_string(i), 100 - i));
  setStories(stories);
  // The add button and eight publishers.
  ASSERT_EQ(screen_->storyTray()->items().size(), 9u);
  std::shared_ptr<UIScrollView> scroll;
  // The scroll view is looked up by type among the tray's direct subviews; the assertion after the
  // loop catches a tray without one.
  for (const auto& view : screen_->storyTray()->subviews()) {
    if (auto found = std::dynamic_pointer_cast<UIScrollView>(view)) scroll = found;
  }
  ASSERT_TRUE(scroll);
  EXPECT_TRUE(scroll->scrollsHorizontally());
  // Sixteen points of inset at either end around nine items.
  EXPECT_EQ(scroll->contentSize().width, 16 + 9 * 74 + 8 * 14 + 16);
}

TEST_F(StoriesScreenTest, EachKindOpensItsViewer) {
  // Declared before any tap, so that the player opened below gets a fake view whose plays can be
  // counted.
  platform::media::testing::FakeVideoPlayers players;
  signIn("A");
  open();
  QuorvelStory video = Story("v1", "B", 900, false, 2);
  video.mediaUrl = "https://cdn.example.test/v1.mp4";
  QuorvelStory image = Story("i1", "B", 800, false, 1);
  image.mediaUrl = "https://cdn.example.test/i1.jpg";
  // An image story with no media URL, which must open the text viewer and not the image viewer.
  QuorvelStory bareImage = Story("i2", "B", 700, false, 1);
  setStories({video, image, bareImage});

  ASSERT_TRUE(driver_.tapRow("storiesTable", {0, 0}));
  driver_.finishAnimations();
  auto player = std::dynamic_pointer_cast<platform::media::VideoPlayerViewController>(presented());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->url(), "https://cdn.example.test/v1.mp4");
  ASSERT_EQ(players.views.size(), 1u);
  // The single play comes from the completion of the presentation, which is why the animations are
  // finished first.
  EXPECT_EQ(players.views[0]->plays, 1);
  closePresented();

  ASSERT_TRUE(driver_.tapRow("storiesTable", {0, 1}));
  driver_.finishAnimations();
  auto picture = std::dynamic_pointer_cast<QuorvelStoryImageViewController>(presented());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->url(), "https://cdn.example.test/i1.jpg");
  closePresented();

  ASSERT_TRUE(driver_.tapRow("storiesTable", {0, 2}));
  driver_.finishAnimations();
  auto detail = std::dynamic_pointer_cast<QuorvelStoryTextViewController>(presented());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->modalPresentationStyle(), UIModalPresentationStyle::pageSheet);
  EXPECT_EQ(detail->sheetPresentationController()->detents,
            (std::vector<UISheetDetent>{UISheetDetent::medium, UISheetDetent::large}));
  EXPECT_TRUE(detail->sheetPresentationController()->prefersGrabberVisible);
  EXPECT_EQ(driver_.text("storyTextDetailTitle"), "昵称B");
  // The story has no text, and the viewer leaves the body empty; the list cell shows a word for
  // the kind instead.
  EXPECT_EQ(driver_.text("storyTextDetailBody"), "");
  // Every opening is reported, already seen or not.
  EXPECT_EQ(api_->log.count("markStoryViewed"), 3u);
}

TEST_F(StoriesScreenTest, EmptyStates) {
  signIn("A");
  open();
  store_->isLoadingStories.set(true);
  storeChanged();
  EXPECT_EQ(driver_.text("storiesEmptyState"), "正在加载 Stories…");
  // Loading is switched off before the error is looked for, since the loading text takes
  // precedence over it.
  store_->isLoadingStories.set(false);
  store_->storyErrorMessage.set("服务器繁忙");
  storeChanged();
  EXPECT_EQ(driver_.text("storiesEmptyState"), "加载失败：服务器繁忙");
  store_->storyErrorMessage.set(std::nullopt);
  storeChanged();
  EXPECT_EQ(driver_.text("storiesEmptyState"), "还没有 Stories");
  // A single story is enough to take the label away.
  setStories({Story("b1", "B", 1)});
  EXPECT_FALSE(driver_.exists("storiesEmptyState"));
}

TEST_F(StoriesScreenTest, TheAddItemLogsAndOpensTheComposer) {
  signIn("A");
  open();
  // An empty list is still announced, so the tray is updated and its add button can be tapped.
  setStories({});
  ASSERT_TRUE(driver_.tap("storiesTrayAddButton"));
  driver_.finishAnimations();
  EXPECT_TRUE(logged("Stories tray item tapped title=你的动态"));
  auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
  ASSERT_TRUE(navigation);
  // The composer is the root of a navigation controller, so the presented controller has to be
  // unwrapped first.
  EXPECT_TRUE(std::dynamic_pointer_cast<QuorvelStoryComposerViewController>(
      navigation->topViewController()));
  EXPECT_EQ(navigation->sheetPresentationController()->detents,
            std::vector<UISheetDetent>{UISheetDetent::large});
}

// Works on a bare cell without opening the screen, so the only image loads pending are the ones
// this cell asked for.
TEST_F(StoriesScreenTest, CellsShowTheirStoryAndDropLateImages) {
  auto cell = std::make_shared<QuorvelStoryCell>(UITableViewCellStyle::defaultStyle,
                                                 QuorvelStoryCell::kReuseIdentifier);
  QuorvelStory first = Story("s1", "u1", 1000, false, 1);
  // With an empty nickname the title falls back to the user id, and with no text the body names
  // the kind of story.
  first.nickname = "";
  first.avatar = "https://cdn.example.test/u1.png";
  first.mediaUrl = "https://cdn.example.test/s1.jpg";
  first.thumbnailUrl = "https://cdn.example.test/s1-small.jpg";
  cell->configure(first);
  EXPECT_EQ(cell->accessibilityIdentifier(), "story.s1");
  EXPECT_EQ(cell->titleLabel()->text(), "u1");
  EXPECT_EQ(cell->bodyLabel()->text(), "图片动态");
  EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::disclosureIndicator);
  // Two loads are expected, one for the avatar and one for the media picture. The media load is
  // the second, at index 1.
  ASSERT_EQ(images_.pending.size(), 2u);
  // The thumbnail, not the full picture.
  EXPECT_EQ(images_.pending[1].url, "https://cdn.example.test/s1-small.jpg");

  // Reused for another story before the pictures came: they are dropped.
  cell->prepareForReuse();
  // This story has neither an avatar nor a media URL, so the cell should show placeholders, and a
  // picture appearing later could only belong to the first story.
  QuorvelStory second = Story("s2", "u2", 2000, true, 2);
  second.text = "第二条";
  cell->configure(second);
  EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::none);
  EXPECT_EQ(cell->bodyLabel()->text(), "第二条");
  // Kept so that the check after the late answers can compare the very same image object, not just
  // its name.
  const std::shared_ptr<UIImage> placeholder = cell->mediaView()->image();
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->name(), "play.rectangle");
  // Answers both loads of the first story after the cell has moved on to the second.
  images_.pending[0].done(Solid(10));
  images_.pending[1].done(Solid(20));
  EXPECT_EQ(cell->avatarView()->image()->name(), "person.crop.circle.fill");
  EXPECT_EQ(cell->mediaView()->image(), placeholder);

  // A text story with no text of its own: the body falls back to the word for its kind and the
  // media view is hidden, though the previous use of the cell showed one.
  QuorvelStory text = Story("s3", "u3", 3000);
  cell->prepareForReuse();
  cell->configure(text);
  EXPECT_EQ(cell->bodyLabel()->text(), "文字动态");
  EXPECT_TRUE(cell->mediaView()->isHidden());
  EXPECT_EQ(cell->titleLabel()->text(), "昵称u3");
}

}  // namespace
