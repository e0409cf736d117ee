// Finds users on the server by id, nickname or login name while the user
// types: a new keyword waits 0.3 s and then asks once, and an answer counts
// only while its keyword is still the one typed. Every hit is refined with
// what the client knows locally of that user, again at every store change;
// choosing one hands it to the opener and closes the screen.
#ifndef QUORVEL_CONTACTS_QUORVELUSERSEARCHVIEWCONTROLLER_H_
#define QUORVEL_CONTACTS_QUORVELUSERSEARCHVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_controller.h"
#include "platform/uikit/table_view.h"

class QuorvelUserSearchCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelUserSearchCell";

  QuorvelUserSearchCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  // Shows |placeholder|, then the image at |url| (trimmed) once loaded.
  void setAvatar(const std::optional<std::string>& url,
                 std::shared_ptr<platform::uikit::UIImage> placeholder);
  void prepareForReuse() override;

  const std::shared_ptr<platform::uikit::UIImageView>& avatarView() const { return avatarView_; }
  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& stateLabel() const { return stateLabel_; }
  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }

 private:
  std::shared_ptr<platform::uikit::UIImageView> avatarView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> stateLabel_;
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  QuorvelRemoteImageBinding avatar_;
};

class QuorvelUserSearchViewController : public BaseViewController,
                                        public platform::uikit::UITableViewDataSource,
                                        public platform::uikit::UITableViewDelegate,
                                        public platform::uikit::UISearchResultsUpdating {
 public:
  static constexpr char kPromptText[] = "输入用户 ID、昵称或登录名\n查找 Quorvel 用户";
  static constexpr char kNoMatchText[] = "没有找到匹配的用户";

  explicit QuorvelUserSearchViewController(std::shared_ptr<QuorvelSessionStore> store);
  ~QuorvelUserSearchViewController() override;

  // Called at most once, with the chosen hit, before the screen closes.
  std::function<void(const QuorvelUserSearchItem&)> onSelect;

  void viewDidLoad() override;
  void storeDidChange() override;

  int numberOfRowsInSection(platform::uikit::UITableView&, int) override {
    return static_cast<int>(results_.size());
  }
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;
  void updateSearchResults(platform::uikit::UISearchController& controller) override;

  // Any text event of the search field.
  void query(const std::string& text);
  // The hit with what is known locally of its user laid over it.
  QuorvelUserSearchItem refined(const QuorvelUserSearchItem& hit) const;

  const std::string& searchKeyword() const { return searchKeyword_; }
  const std::vector<QuorvelUserSearchItem>& results() const { return results_; }
  const std::shared_ptr<platform::uikit::UILabel>& emptyLabel() const { return emptyLabel_; }
  const std::shared_ptr<platform::uikit::UISearchController>& searchController() const {
    return searchController_;
  }

 private:
  void scheduleSearch(const std::string& keyword);
  static platform::dispatch::MainActorTask runSearch(
      std::weak_ptr<QuorvelUserSearchViewController> weak, std::string keyword);
  void render();

  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<platform::uikit::UISearchController> searchController_;
  std::shared_ptr<platform::uikit::UILabel> emptyLabel_;
  std::optional<platform::dispatch::MainActorTask> searchTask_;
  std::string searchKeyword_;
  std::vector<QuorvelUserSearchItem> results_;
};

#endif  // QUORVEL_CONTACTS_QUORVELUSERSEARCHVIEWCONTROLLER_H_
