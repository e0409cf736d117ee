/*
 * Shows how much space the caches and logs take and runs the cleanups behind confirmation alerts.
 * viewDidLoad builds a list of blocks once, a layout callback places them by their index, and
 * refreshFigures measures the disk and rewrites the value labels. A tapped button goes through
 * confirm, whose destructive action clears, then refreshes the figures and shows a toast if the
 * page is still there. The order in which blocks and their subviews are added is a contract
 * between buildPage and layoutPage, so the two must change together.
 */
#include "Quorvel/Profile/QuorvelStorageViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileByteCountText.h"
#include "Quorvel/Profile/ProfileLayoutView.h"
#include "Quorvel/Profile/QuorvelStorageUsage.h"
#include "platform/dispatch/global_queues.h"
#include "platform/http/url_cache.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/image_view.h"

using namespace platform::uikit;

namespace {

using StoragePage = QuorvelStorageViewController;

constexpr double kSide = 16;
constexpr double kFigureRowHeight = 58;
constexpr double kActionRowHeight = 64;
constexpr double kTile = 32;

// Returns null once the page is gone. The cast is unchecked, so the weak pointer must have been
// taken from a StoragePage.
std::shared_ptr<StoragePage> StorageLock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<StoragePage>(weak.lock());
}

std::shared_ptr<UIView> Card() {
  auto card = std::make_shared<UIView>();
  card->setBackgroundColor(Theme::surface());
  card->setCornerRadius(16);
  return card;
}

std::shared_ptr<UILabel> Label(const std::string& text, const UIFont& font, const UIColor& color,
                               int lines = 1) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(lines);
  return label;
}

// An icon tile, a title over a subtitle, and something at the right end.
class StorageRow : public UIView {
 public:
  // The inset is 0 inside the figures card, which already pads its rows by 16, and 14 in the
  // buttons, where the row spans the full width.
  StorageRow(const std::string& symbol, const std::string& title, const std::string& subtitle,
             std::shared_ptr<UIView> trailing, double tileInset)
      : tile_(std::make_shared<UIView>()),
        icon_(std::make_shared<UIImageView>()),
        title_(Label(title, Theme::medium13(), Theme::textPrimary())),
        subtitle_(Label(subtitle, Theme::regular11(), Theme::textSecondary())),
        trailing_(std::move(trailing)),
        inset_(tileInset) {
    tile_->setBackgroundColor(Theme::accent().withAlphaComponent(0.1));
    tile_->setCornerRadius(10);
    icon_->setImage(
        UIImage::systemImageNamed(symbol)->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
    icon_->setTintColor(Theme::accent());
    icon_->setContentMode(UIViewContentMode::scaleAspectFit);
    tile_->addSubview(icon_);
    // Uses the member trailing_, since the parameter of nearly the same name was moved from in the
    // initializer list.
    for (const auto& part :
         std::vector<std::shared_ptr<UIView>>{tile_, title_, subtitle_, trailing_}) {
      part->setUserInteractionEnabled(false);
      addSubview(part);
    }
  }
  void layoutSubviews() override {
    const CGRect b = bounds();
    tile_->setFrame({inset_, (b.height - kTile) / 2, kTile, kTile});
    icon_->setFrame({(kTile - 17) / 2, (kTile - 17) / 2, 17, 17});
    // The trailing part is measured first and may take at most half the row; the texts get what
    // remains. In a row 343 wide with inset 14 and a trailing part 9 wide, the texts start at 14 +
    // 32 + 10 = 56 and get 343 - 14 - 9 - 8 - 56 = 256.
    const CGSize end = trailing_->sizeThatFits({b.width / 2, b.height});
    const double endWidth = std::min(end.width, b.width / 2);
    trailing_->setFrame(
        {b.width - inset_ - endWidth, (b.height - end.height) / 2, endWidth, end.height});
    const double x = inset_ + kTile + 10;
    const double width = std::max(0.0, b.width - inset_ - endWidth - 8 - x);
    const double titleHeight = title_->sizeThatFits({width, 100}).height;
    const double subtitleHeight = subtitle_->sizeThatFits({width, 100}).height;
    // Centres the two texts as one group with a gap of 2. Heights of 16 and 14 in a row of 64 give
    // a top of 16.
    const double top = (b.height - titleHeight - 2 - subtitleHeight) / 2;
    title_->setFrame({x, top, width, titleHeight});
    subtitle_->setFrame({x, top + titleHeight + 2, width, subtitleHeight});
  }

 private:
  std::shared_ptr<UIView> tile_;
  std::shared_ptr<UIImageView> icon_;
  std::shared_ptr<UILabel> title_;
  std::shared_ptr<UILabel> subtitle_;
  std::shared_ptr<UIView> trailing_;
  double inset_;
};

// The caches go even when the page went before the person confirmed.
void ClearCaches() {
  const std::shared_ptr<QuorvelRemoteImageLoader>& images = QuorvelRemoteImageLoader::shared();
  images->clearCache();
  QuorvelRemoteMediaLoader::shared()->clearCache();
  platform::http::URLCache::Shared().removeAllCachedResponses();
}

// Reads the main queue's clock and not the system clock directly, so the log age follows whatever
// time that queue runs on. It is evaluated anew for each measurement and each deletion, so a page
// left open does not work with an outdated cutoff.
std::chrono::system_clock::time_point Cutoff() {
  return QuorvelStorageUsage::logCutoff(platform::dispatch::MainQueue().clock().WallNow());
}

}  // namespace

// The value labels exist from construction on, so their accessors return a label even before the
// view loads; buildPage later puts the same objects into the rows.
StoragePage::QuorvelStorageViewController(std::shared_ptr<QuorvelSessionStore> store)
    : BaseViewController(std::move(store)),
      scrollView_(std::make_shared<UIScrollView>()),
      contentView_(std::make_shared<UIView>()),
      media_(Label("", Theme::medium11(), Theme::textSecondary())),
      network_(Label("", Theme::medium11(), Theme::textSecondary())),
      log_(Label("", Theme::medium11(), Theme::textSecondary())),
      clearable_(Label("", Theme::medium11(), Theme::textSecondary())) {}

void StoragePage::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("数据与存储");
  navigationItem().setTitle("数据与存储");
  installBackButton("storageSettingsBackButton");
  // The page is built before the first refresh, so that body_ exists when the refresh asks for
  // layout.
  buildPage();
  refreshFigures();
}

void StoragePage::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  refreshFigures();
}

// Fills blocks_ in a fixed order: 0 the information card, 1 a heading, 2 the figures card, 3 a
// heading, 4 and up the action buttons. layoutPage picks the layout by these indexes, so a block
// inserted before the buttons needs a change there too.
void StoragePage::buildPage() {
  scrollView_->setAlwaysBounceVertical(true);
  scrollView_->setShowsVerticalScrollIndicator(false);
  // The callback lives in a view that the page owns, so a strong pointer here would form a cycle
  // and keep the page alive.
  std::weak_ptr<UIViewController> weakPage = weak_from_this();
  body_ = ProfileLayoutView::fill(*view(), [weakPage](CGRect bounds) {
    if (auto self = StorageLock(weakPage)) self->layoutPage(bounds);
  });
  body_->addSubview(scrollView_);
  scrollView_->addSubview(contentView_);

  auto info = Card();
  info->addSubview(
      Label("Quorvel 会自动保留必要的本地数据", Theme::semibold15(), Theme::textPrimary()));
  info->addSubview(Label(
      "媒体缓存用于更快地打开历史消息，Qlog "
      "用于连接和崩溃问题排查。清理临时数据不会删除聊天记录；上传日志时只展示最近 7 天的加密归档。",
      Theme::regular13(), Theme::textSecondary(), 0));
  blocks_.push_back(info);
  blocks_.push_back(Label("空间统计", Theme::medium12(), Theme::textSecondary()));

  auto figures = Card();
  struct Figure {
    const char* symbol;
    const char* title;
    const char* subtitle;
    std::shared_ptr<UILabel> value;
  };
  const Figure rows[] = {
      {"photo.on.rectangle", "图片与媒体缓存", "本地临时副本和网络图片缓存", media_},
      {"network", "网络缓存", "系统 URLCache 临时响应", network_},
      {"doc.text", "日志归档", "Qlog 本地文件", log_},
      {"sparkles", "可清理空间", "不包含聊天记录和账号资料", clearable_},
  };
  // The four rows must be added before the hairlines: layoutPage takes subviews 0 to 3 as rows and
  // 4 to 6 as lines.
  for (const Figure& row : rows) {
    row.value->setTextAlignment(NSTextAlignment::right);
    figures->addSubview(
        std::make_shared<StorageRow>(row.symbol, row.title, row.subtitle, row.value, 0));
  }
  for (int i = 0; i < 3; ++i) {
    auto hairline = std::make_shared<UIView>();
    hairline->setBackgroundColor(Theme::separator().withAlphaComponent(0.58));
    figures->addSubview(hairline);
  }
  blocks_.push_back(figures);
  blocks_.push_back(Label("清理内容", Theme::medium12(), Theme::textSecondary()));

  struct Action {
    const char* symbol;
    const char* title;
    const char* subtitle;
    const char* identifier;
    void (StoragePage::*tapped)();
  };
  // The 7 days in these texts, as in the information card and the alerts, are written out and do
  // not follow kKeptLogDays; a change of that constant means editing them as well.
  const Action actions[] = {
      {"photo.on.rectangle", "清理图片与媒体缓存", "删除图片、视频、语音和文件的本地临时副本",
       "clearMediaCacheButton", &StoragePage::clearMediaCacheTapped},
      {"doc.text", "清理往期日志", "删除 7 天前的 Qlog，最近日志和崩溃报告会保留",
       "clearOldLogsButton", &StoragePage::clearOldLogsTapped},
      {"trash", "清理可清理内容", "同时清理媒体缓存、网络缓存和 7 天前日志",
       "clearAllStorageButton", &StoragePage::clearAllStorageTapped},
  };
  std::weak_ptr<UIViewController> weak = weak_from_this();
  for (const Action& action : actions) {
    auto button = UIButton::make(UIButtonType::custom);
    button->setBackgroundColor(Theme::surface());
    button->setCornerRadius(14);
    button->setAccessibilityIdentifier(action.identifier);
    button->setAccessibilityLabel(action.title);
    auto arrow = std::make_shared<UIImageView>();
    arrow->setImage(
        UIImage::imageNamed("icon_right")->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
    arrow->setTintColor(Theme::textTertiary());
    arrow->setFrame({0, 0, 9, 14});
    auto row =
        std::make_shared<StorageRow>(action.symbol, action.title, action.subtitle, arrow, 14);
    // The row covers the whole button, so it has to let touches through for the button to receive
    // the tap.
    row->setUserInteractionEnabled(false);
    row->setAutoresizingMask(UIViewAutoresizingFill);
    button->addSubview(row);
    // The member pointer is copied into the closure because the actions array ends with this
    // method, while the button lives on.
    button->addAction(UIControlEventTouchUpInside, [weak, tapped = action.tapped] {
      if (auto self = StorageLock(weak)) ((*self).*tapped)();
    });
    blocks_.push_back(button);
  }
  for (const auto& block : blocks_) contentView_->addSubview(block);
}

// Stacks the blocks downwards: y is the top of the next block and grows by each height plus a gap
// of 16. Widths are clamped at 0 for a body narrower than the two margins.
void StoragePage::layoutPage(CGRect b) {
  const double top = view()->safeAreaInsets().top;
  scrollView_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
  const double width = std::max(0.0, b.width - 2 * kSide);
  double y = kSide;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const std::shared_ptr<UIView>& block = blocks_[i];
    double height = 0;
    const auto& parts = block->subviews();
    if (i == 0) {  // the information card
      double inner = 14;
      for (const auto& part : parts) {
        const double h = part->sizeThatFits({width - 32, 1000}).height;
        part->setFrame({16, inner, width - 32, h});
        inner += h + 6;
      }
      // Takes back the gap added after the last part and adds the bottom padding. Parts of 18 and
      // 54 move inner from 14 to 38 to 98, which makes a card height of 98 - 6 + 14 = 106.
      height = inner - 6 + 14;
    } else if (i == 2) {  // the figures card: four rows, then three hairlines
      // With a row height of 58 the rows start at 2, 60, 118 and 176, and the card is 4 + 232 =
      // 236 high.
      for (size_t row = 0; row < 4; ++row) {
        parts[row]->setFrame({16, 2 + row * kFigureRowHeight, width - 32, kFigureRowHeight});
      }
      // Each line ends exactly where the next row begins: 59.5, 117.5 and 175.5, each 0.5 high.
      for (size_t line = 0; line < 3; ++line) {
        parts[4 + line]->setFrame({16, 2 + (line + 1) * kFigureRowHeight - 0.5, width - 32, 0.5});
      }
      height = 4 + 4 * kFigureRowHeight;
    } else if (i >= 4) {  // action rows
      height = kActionRowHeight;
      for (const auto& part : parts) {
        // Only the StorageRow is stretched over the button; other subviews the button may have
        // keep their frames.
        if (dynamic_cast<StorageRow*>(part.get())) part->setFrame({0, 0, width, height});
      }
    } else {
      // The section headings, blocks 1 and 3, take their text height.
      height = block->sizeThatFits({width, 100}).height;
    }
    block->setFrame({kSide, y, width, height});
    y += height + 16;
  }
  // y already includes the gap of 16 after the last block, which is replaced by a bottom margin of
  // 24: a final y of 700 gives a content height of 708.
  contentView_->setFrame({0, 0, b.width, y - 16 + 24});
  scrollView_->setContentSize({b.width, y - 16 + 24});
}

// Walks both folders synchronously, so its cost grows with the number of files. The clearable
// figure adds the media cache, the network cache and only the old part of the logs: with empty
// caches and 2 MB of logs, half of them old, it shows 1 MB.
void StoragePage::refreshFigures() {
  const int64_t media =
      QuorvelStorageUsage::folderBytes(QuorvelRemoteMediaLoader::shared()->cacheDirectory());
  const int64_t network = int64_t(platform::http::URLCache::Shared().currentBytes());
  const QuorvelLogUsage logs =
      QuorvelStorageUsage::logUsage(QuorvelStorageUsage::logDirectory(), Cutoff());
  media_->setText(ProfileByteCountText(media));
  network_->setText(ProfileByteCountText(network));
  log_->setText(ProfileByteCountText(logs.totalBytes) + " · " + std::to_string(logs.count) + " 个");
  clearable_->setText(ProfileByteCountText(media + network + logs.oldBytes));
  // New texts can change how a row divides its width, hence the layout request. body_ is null
  // until buildPage has run.
  if (body_) body_->setNeedsLayout();
}

// The alert can outlive the page, so |clear| gets a null pointer in that case and must test it
// before use.
void StoragePage::confirm(const std::string& title, const std::string& message,
                          std::function<void(StoragePage*)> clear) {
  auto alert = UIAlertController::make(title, message, UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<UIViewController> weak = weak_from_this();
  alert->addAction(UIAlertAction::make("清理", UIAlertActionStyle::destructive,
                                       [weak, clear = std::move(clear)](auto&) {
                                         // The shared pointer keeps the page alive while |clear|
                                         // works with the raw one.
                                         auto self = StorageLock(weak);
                                         clear(self.get());
                                       }));
  present(alert, true);
}

void StoragePage::clearMediaCacheTapped() {
  confirm("清理图片与媒体缓存",
          "将删除本机图片、视频、语音、文件临时副本和网络缓存，不会删除聊天记录。",
          [](StoragePage* page) {
            // Runs before the null check because the clearing needs nothing from the page; only
            // the refresh and the toast do.
            ClearCaches();
            if (!page) return;
            page->refreshFigures();
            page->showToast("图片与媒体缓存已清理");
          });
}

void StoragePage::clearOldLogsTapped() {
  confirm("清理往期日志", "将删除 7 天前的 Qlog 归档，最近日志和待上传崩溃报告会保留。",
          [](StoragePage* page) {
            // Unlike the caches, the logs are left alone when the page has gone.
            if (!page) return;
            const int64_t deleted =
                QuorvelStorageUsage::deleteOldLogs(QuorvelStorageUsage::logDirectory(), Cutoff());
            page->refreshFigures();
            page->showToast(deleted == 0 ? "没有需要清理的旧日志"
                                         : "已清理 " + std::to_string(deleted) + " 个旧日志");
          });
}

// Joins the two other cleanups: the caches go in any case, the old logs only while the page
// exists. The figures are refreshed after both, so they show the combined result.
void StoragePage::clearAllStorageTapped() {
  confirm("清理可清理内容",
          "将清理媒体与网络缓存，以及 7 天前的日志。聊天记录、账号资料和待上传崩溃报告不会删除。",
          [](StoragePage* page) {
            ClearCaches();
            if (!page) return;
            const int64_t deleted =
                QuorvelStorageUsage::deleteOldLogs(QuorvelStorageUsage::logDirectory(), Cutoff());
            page->refreshFigures();
            page->showToast("可清理内容已处理，旧日志清理 " + std::to_string(deleted) + " 个");
          });
}
