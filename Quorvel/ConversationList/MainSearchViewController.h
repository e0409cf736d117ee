// The results of the conversation list's search bar. Every change of the
// text recomputes at once the local matches (the store's conversations and
// contacts, and the groups the bridge finds locally) and, 0.3 s after the
// last change, asks the IM server for users and channels. Each change starts
// a new generation; an answer of an older generation, or for another text,
// changes nothing. A chosen row goes back to the list through the callbacks.
#ifndef QUORVEL_CONVERSATIONLIST_MAINSEARCHVIEWCONTROLLER_H_
#define QUORVEL_CONVERSATIONLIST_MAINSEARCHVIEWCONTROLLER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/ConversationList/QuorvelSearchEmptyView.h"
#include "Quorvel/ConversationList/QuorvelSearchResultCell.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeInterface.h"
#include "platform/dispatch/task_handle.h"
#include "platform/uikit/table_view.h"

class MainSearchViewController : public BaseViewController,
                                 public platform::uikit::UITableViewDataSource,
                                 public platform::uikit::UITableViewDelegate {
 public:
  static constexpr char kTableIdentifier[] = "mainSearch.results";
  static constexpr double kRemoteSearchDelay = 0.3;

  // One row: what it holds decides its texts, avatar and presence.
  struct SearchResult {
    enum class Kind { conversation, contact, group, user, channel };
    Kind kind;
    std::variant<QuorvelConversationItem, QuorvelContactItem, QuorvelUserSearchItem,
                 QuorvelChannelItem>
        payload;

    static SearchResult conversation(QuorvelConversationItem item);
    static SearchResult contact(QuorvelContactItem item);
    static SearchResult group(QuorvelConversationItem item);
    static SearchResult user(QuorvelUserSearchItem item);
    static SearchResult channel(QuorvelChannelItem item);

    std::string title() const;
    std::string subtitle() const;
    std::string badge() const;
    std::string rowId() const;
    std::string avatarSeed() const;
    std::optional<std::string> avatarURL() const;
    // Whose online state the row shows; none for groups and channels.
    std::optional<std::string> presenceUserId() const;
  };

  using Users = QuorvelIMResult<std::vector<QuorvelUserSearchItem>>;
  using Channels = QuorvelIMResult<std::vector<QuorvelChannelItem>>;

  MainSearchViewController(std::shared_ptr<QuorvelSessionStore> store,
                           std::function<void(const QuorvelConversationItem&)> onSelectConversation,
                           std::function<void()> onAddFriend, std::function<void()> onCreateGroup,
                           std::function<void(const QuorvelChannelItem&)> onSelectChannel);
  ~MainSearchViewController() override;

  void viewDidLoad() override;
  void storeDidChange() override;

  // The opener sets |query| to the same trimmed text first.
  void updateSearch(const std::string& text);
  void performLocalSearch();
  void handleRemoteAnswer(int64_t generation, const std::string& text, const Users& answer);
  void handleRemoteAnswer(int64_t generation, const std::string& text, const Channels& answer);
  void appendUserResults(const std::vector<QuorvelUserSearchItem>& users);
  void appendChannelResults(const std::vector<QuorvelChannelItem>& channels);
  void renderResults();

  std::string query;

  const std::vector<SearchResult>& results() const { return results_; }
  int64_t searchGeneration() const { return searchGeneration_; }
  bool isRemoteSearchInFlight() const { return isRemoteSearchInFlight_; }
  int remoteSearchRemaining() const { return remoteSearchRemaining_; }
  // Made by the first search or load; none before.
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<QuorvelSearchEmptyView>& emptyView() const { return emptyView_; }

  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& row) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&,
                                                 int section) override;

 private:
  // The remote searches of one generation, issued after the wait.
  void startRemoteSearches(int64_t generation, const std::string& text);
  // The common part of both answers once the append step ran.
  bool acceptsAnswer(int64_t generation, const std::string& text) const;
  void answerCounted();
  void showEmptyView(bool shown);
  void makeViews();

  const std::function<void(const QuorvelConversationItem&)> onSelectConversation_;
  const std::function<void()> onAddFriend_;
  const std::function<void()> onCreateGroup_;
  const std::function<void(const QuorvelChannelItem&)> onSelectChannel_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::vector<SearchResult> results_;
  platform::dispatch::TaskHandle remoteSearchTask_;
  int64_t searchGeneration_ = 0;
  bool isRemoteSearchInFlight_ = false;
  int remoteSearchRemaining_ = 0;
  std::shared_ptr<QuorvelSearchEmptyView> emptyView_;
};

#endif  // QUORVEL_CONVERSATIONLIST_MAINSEARCHVIEWCONTROLLER_H_
