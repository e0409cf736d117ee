// The floating list of people offered while a mention is typed. It mirrors
// the last list it was given, one row per candidate, and reports the row
// tapped; a tap on a row the list no longer has is ignored.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONPICKERVIEW_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONPICKERVIEW_H_

#include <functional>
#include <memory>
#include <vector>

#include "Quorvel/Conversation/Support/QuorvelMentionCandidate.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

class QuorvelMentionPickerView : public platform::uikit::UIView,
                                 public platform::uikit::UITableViewDataSource,
                                 public platform::uikit::UITableViewDelegate {
 public:
  static std::shared_ptr<QuorvelMentionPickerView> make(platform::uikit::CGRect frame = {});

  class Key {
    friend class QuorvelMentionPickerView;
    Key() = default;
  };
  QuorvelMentionPickerView(Key, platform::uikit::CGRect frame);

  std::function<void(const QuorvelMentionCandidate&)> onSelect;

  // Replaces the list; the accessibility value becomes the display names
  // joined by ",".
  void updateCandidates(std::vector<QuorvelMentionCandidate> candidates);

  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::vector<QuorvelMentionCandidate>& candidates() const { return candidates_; }

  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;

 private:
  void build();

  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::vector<QuorvelMentionCandidate> candidates_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONPICKERVIEW_H_
