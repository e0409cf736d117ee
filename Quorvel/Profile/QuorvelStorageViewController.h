// "数据与存储": what the media cache, the network cache and the log files
// take, and three cleanups (caches, logs older than 7 days, both), each
// confirmed first. Figures are measured afresh on every appearance and
// after every cleanup, on the main thread.
#ifndef QUORVEL_PROFILE_QUORVELSTORAGEVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_QUORVELSTORAGEVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

class QuorvelStorageViewController : public BaseViewController {
 public:
  explicit QuorvelStorageViewController(std::shared_ptr<QuorvelSessionStore> store);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void clearMediaCacheTapped();
  void clearOldLogsTapped();
  void clearAllStorageTapped();
  void refreshFigures();

  const std::shared_ptr<platform::uikit::UILabel>& mediaValueLabel() const { return media_; }
  const std::shared_ptr<platform::uikit::UILabel>& networkValueLabel() const { return network_; }
  const std::shared_ptr<platform::uikit::UILabel>& logValueLabel() const { return log_; }
  const std::shared_ptr<platform::uikit::UILabel>& clearableValueLabel() const {
    return clearable_;
  }

 private:
  void buildPage();
  // Places every part for a page body of |bounds|.
  void layoutPage(platform::uikit::CGRect bounds);
  // "清理" runs |clear|, with the page when it still exists.
  void confirm(const std::string& title, const std::string& message,
               std::function<void(QuorvelStorageViewController* page)> clear);

  std::shared_ptr<platform::uikit::UIView> body_;
  std::shared_ptr<platform::uikit::UIScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UIView> contentView_;
  std::shared_ptr<platform::uikit::UILabel> media_;
  std::shared_ptr<platform::uikit::UILabel> network_;
  std::shared_ptr<platform::uikit::UILabel> log_;
  std::shared_ptr<platform::uikit::UILabel> clearable_;
  // The page's blocks from top to bottom, laid out one below the other.
  std::vector<std::shared_ptr<platform::uikit::UIView>> blocks_;
};

#endif  // QUORVEL_PROFILE_QUORVELSTORAGEVIEWCONTROLLER_H_
