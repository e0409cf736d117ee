/*
 * Shows the session store's stories in a table with the tray as its header, and turns taps into
 * store tasks and presented screens. The table callbacks read the store's list afresh and no copy
 * is kept here, so storeDidChange only has to reload the table, update the tray and redo the empty
 * state. Row taps and tray taps meet in openStory. Callbacks and tasks hold the controller weakly;
 * a task takes a strong reference to the store alone, so it can finish after the screen has gone.
 */
#include "Quorvel/Discovery/QuorvelStoriesViewController.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Discovery/DiscoveryAppLog.h"
#include "Quorvel/Discovery/QuorvelStoryCell.h"
#include "Quorvel/Discovery/QuorvelStoryComposerViewController.h"
#include "Quorvel/Discovery/QuorvelStoryImageViewController.h"
#include "Quorvel/Discovery/QuorvelStoryTextViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/media/video_player_view_controller.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;
using platform::dispatch::Async;
using platform::dispatch::StartMainActorTask;

namespace {

using StoriesScreen = QuorvelStoriesViewController;

// Gives a strong pointer, or null once the controller is gone, so callers test the result. The
// static cast is right only because the weak pointers passed in come from weak_from_this() of this
// class.
std::shared_ptr<StoriesScreen> StoriesLock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<StoriesScreen>(weak.lock());
}

// Calls the swipe action's completion once: with the deletion's result, or
// with false when the deletion never answered.
class SwipeCompletion {
 public:
  explicit SwipeCompletion(UIContextualAction::Completion completion)
      : completion_(std::move(completion)) {}
  // Runs when the last shared owner lets go, which covers a task that returns early or is dropped
  // before its answer.
  ~SwipeCompletion() { finish(false); }
  void finish(bool done) {
    // The member is emptied before the call, so a later finish finds null and does nothing. After
    // finish(true), the destructor's finish(false) therefore sends no second answer.
    if (auto completion = std::exchange(completion_, nullptr)) completion(done);
  }

 private:
  UIContextualAction::Completion completion_;
};

}  // namespace

StoriesScreen::QuorvelStoriesViewController(std::shared_ptr<QuorvelSessionStore> store)
    : BaseViewController(std::move(store)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)),
      storyTray_(QuorvelStoryTrayView::make()) {}

void StoriesScreen::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem().setTitle("Stories");
  // The closures below are stored in objects this controller owns, so a strong pointer in them
  // would form a cycle and keep the screen alive.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto add = UIBarButtonItem::withImage(UIImage::systemImageNamed("plus"), [weak] {
    if (auto self = StoriesLock(weak)) self->showComposer();
  });
  add->setAccessibilityIdentifier("storiesAddButton");
  add->setAccessibilityLabel("发布动态");
  auto refresh = UIBarButtonItem::withImage(
      UIImage::imageNamed("icon_refresh")->withRenderingMode(UIImageRenderingMode::alwaysTemplate),
      [weak] {
        if (auto self = StoriesLock(weak)) self->refreshStories();
      });
  refresh->setAccessibilityIdentifier("storiesRefreshButton");
  refresh->setAccessibilityLabel("刷新");
  navigationItem().setRightBarButtonItems({add, refresh});

  tableView_->setBackgroundColor(Theme::background());
  tableView_->setSeparatorStyleNone(true);
  tableView_->setRowHeight(UITableView::kAutomaticDimension);
  tableView_->setEstimatedRowHeight(kEstimatedRowHeight);
  tableView_->setAccessibilityIdentifier("storiesTable");
  tableView_->setFrame(view()->bounds());
  tableView_->setAutoresizingMask(UIViewAutoresizingFill);
  view()->addSubview(tableView_);

  storyTray_->onAddStory = [weak] {
    if (auto self = StoriesLock(weak)) self->presentComposer();
  };
  storyTray_->onStorySelected = [weak](const QuorvelStory& story) {
    if (auto self = StoriesLock(weak)) self->openStory(story);
  };
  storyTray_->log = [weak](const std::string& line) {
    if (auto self = StoriesLock(weak)) WriteDiscoveryLog(*self->store(), line);
  };
  // The identifier must be registered before the table asks for a cell, since cellForRowAt
  // dequeues by it and casts the result to this class.
  tableView_->registerClass<QuorvelStoryCell>(QuorvelStoryCell::kReuseIdentifier);
  // The table takes shared pointers for its data source and delegate, so the controller must
  // already be owned by a shared_ptr when its view loads.
  std::shared_ptr<StoriesScreen> self = StoriesLock(weak);
  tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
  // Sets the label for the store's present state, without waiting for the first change notice.
  updateEmptyState();
}

// Fits the tray to the table's width and installs it as header, but only when something differs.
// Installing a header can cause another layout pass, and the early return ends that loop: at width
// 390 the first pass sets the frame, and the next finds 390 and stops. A width of zero means the
// table has no size yet.
void StoriesScreen::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  const double width = tableView_->bounds().width;
  if (width <= 0) return;
  const CGRect frame = storyTray_->frame();
  if (tableView_->tableHeaderView() == storyTray_ && frame.width == width &&
      frame.height == QuorvelStoryTrayView::kHeight) {
    return;
  }
  storyTray_->setFrame({frame.x, frame.y, width, QuorvelStoryTrayView::kHeight});
  tableView_->setTableHeaderView(storyTray_);
}

void StoriesScreen::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  refreshStories();
}

void StoriesScreen::storeDidChange() {
  tableView_->reloadData();
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  // Without a session the tray gets no user id, so it cannot tell the user's own stories from the
  // others.
  storyTray_->update(store()->stories.get(),
                     session ? std::optional<std::string>(session->userId) : std::nullopt);
  updateEmptyState();
}

void StoriesScreen::refreshStories() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  StartMainActorTask([weak]() -> Async<void> {
    std::shared_ptr<QuorvelSessionStore> store;
    // The strong controller pointer lives only for this statement; just the store is held across
    // the wait below.
    if (auto self = StoriesLock(weak)) store = self->store();
    if (!store) co_return;
    co_await store->refreshStories();
  });
}

void StoriesScreen::showComposer() { presentComposer(); }

void StoriesScreen::presentComposer() {
  auto composer = std::make_shared<QuorvelStoryComposerViewController>(store());
  auto navigation = std::make_shared<UINavigationController>(composer);
  navigation->setModalPresentationStyle(UIModalPresentationStyle::pageSheet);
  UISheetPresentationController* sheet = navigation->sheetPresentationController();
  sheet->detents = {UISheetDetent::large};
  sheet->prefersGrabberVisible = true;
  present(navigation, true);
}

// Reports the story as viewed in a task of its own and presents the viewer without waiting for the
// result, so a failed report does not keep the story from opening.
void StoriesScreen::openStory(const QuorvelStory& story) {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The story is captured by copy because the reference may not outlive this call, while the task
  // can.
  StartMainActorTask([weak, story]() -> Async<void> {
    std::shared_ptr<QuorvelSessionStore> store;
    if (auto self = StoriesLock(weak)) store = self->store();
    if (!store) co_return;
    co_await store->markStoryViewed(story);
  });
  const QuorvelStoryContentType kind = story.kind();
  // A video or image story without a media URL falls through to the text viewer at the end.
  if (kind == QuorvelStoryContentType::video && story.mediaUrl) {
    auto player = std::make_shared<platform::media::VideoPlayerViewController>(*story.mediaUrl);
    // The completion holds the player weakly, so it does not keep a dismissed player alive.
    // Playback starts only once the presentation has completed.
    std::weak_ptr<platform::media::VideoPlayerViewController> shown = player;
    present(player, true, [shown] {
      if (auto screen = shown.lock(); screen && screen->player()) screen->player()->play();
    });
    return;
  }
  if (kind == QuorvelStoryContentType::image && story.mediaUrl) {
    present(std::make_shared<QuorvelStoryImageViewController>(*story.mediaUrl), true);
    return;
  }
  auto detail = std::make_shared<QuorvelStoryTextViewController>(story);
  detail->setModalPresentationStyle(UIModalPresentationStyle::pageSheet);
  UISheetPresentationController* sheet = detail->sheetPresentationController();
  sheet->detents = {UISheetDetent::medium, UISheetDetent::large};
  sheet->prefersGrabberVisible = true;
  present(detail, true);
}

int StoriesScreen::numberOfRowsInSection(UITableView&, int) {
  return int(store()->stories.get().size());
}

std::shared_ptr<UITableViewCell> StoriesScreen::cellForRowAt(UITableView& table,
                                                             const NSIndexPath& row) {
  auto cell = std::static_pointer_cast<QuorvelStoryCell>(
      table.dequeueReusableCell(QuorvelStoryCell::kReuseIdentifier, row));
  const std::vector<QuorvelStory>& stories = store()->stories.get();
  // The list may have shrunk since the table last counted its rows; the cell is then returned
  // unconfigured. The cast to size_t also turns a negative row into a huge number, which fails the
  // same test.
  if (size_t(row.row) < stories.size()) cell->configure(stories[row.row]);
  return cell;
}

void StoriesScreen::didSelectRowAt(UITableView& table, const NSIndexPath& row) {
  table.deselectRowAt(row, true);
  const std::vector<QuorvelStory>& stories = store()->stories.get();
  // Passes a copy, because marking the story as viewed can change the store's list while openStory
  // still uses its argument.
  if (size_t(row.row) < stories.size()) openStory(QuorvelStory(stories[row.row]));
}

std::optional<UISwipeActionsConfiguration> StoriesScreen::trailingSwipeActionsConfigurationForRowAt(
    UITableView&, const NSIndexPath& row) {
  const std::vector<QuorvelStory>& stories = store()->stories.get();
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  // The bounds test comes first, as the last condition indexes the list. Without a session no row
  // has an owner to match, so none gets an action.
  if (size_t(row.row) >= stories.size() || !session || stories[row.row].userId != session->userId) {
    return std::nullopt;
  }
  // Copied now, because the handler runs later, when this row may hold a different story or none.
  const QuorvelStory story = stories[row.row];
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto remove = UIContextualAction::make(
      UIContextualActionStyle::destructive, "删除",
      [weak, story](UIContextualAction&, UIView&, UIContextualAction::Completion completion) {
        // Shared between the handler and its task, so the completion is answered when the task
        // ends, whichever way it ends.
        auto done = std::make_shared<SwipeCompletion>(std::move(completion));
        StartMainActorTask([weak, story, done]() -> Async<void> {
          std::shared_ptr<QuorvelSessionStore> store;
          if (auto self = StoriesLock(weak)) store = self->store();
          // Returning here releases the shared completion, which then answers false.
          if (!store) co_return;
          const bool deleted = co_await store->deleteStory(story);
          // True needs both a successful deletion and a screen that still exists after the wait.
          done->finish(deleted && StoriesLock(weak) != nullptr);
        });
      });
  UISwipeActionsConfiguration configuration;
  configuration.actions = {remove};
  return configuration;
}

// Puts a message behind the table while the list is empty and removes it once there are stories,
// even if an error is still set. Loading is tested before the error, so a retry after a failure
// shows the loading text and not the old message. An empty error string counts as no error.
void StoriesScreen::updateEmptyState() {
  if (!store()->stories.get().empty()) {
    tableView_->setBackgroundView(nullptr);
    return;
  }
  auto label = std::make_shared<UILabel>();
  label->setFont(Theme::regular13());
  label->setTextColor(Theme::textSecondary());
  label->setTextAlignment(NSTextAlignment::center);
  label->setNumberOfLines(0);
  label->setAccessibilityIdentifier("storiesEmptyState");
  const std::optional<std::string>& error = store()->storyErrorMessage.get();
  if (store()->isLoadingStories.get()) {
    label->setText("正在加载 Stories…");
  } else if (error && !error->empty()) {
    label->setText("加载失败：" + *error);
  } else {
    label->setText("还没有 Stories");
  }
  tableView_->setBackgroundView(label);
}
