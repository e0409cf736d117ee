// The message style preview: fixed sample messages drawn with the real
// message cell and day rows, in two sections ("气泡消息", "业务卡片"), over
// the chat background. It reads no store and sends nothing: a tap on the
// mention of the first sample shows what it points to, the link samples
// open their address, every other tap does nothing. The samples are made
// once, when the screen is, counted back from that moment.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELMESSAGEPREVIEWVIEWCONTROLLER_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELMESSAGEPREVIEWVIEWCONTROLLER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Conversation/Support/ChatDisplayRow.h"
#include "Quorvel/Conversation/Support/QuorvelMentionTarget.h"
#include "Quorvel/Conversation/Support/QuorvelMessageGroupPosition.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"

class QuorvelMessagePreviewViewController : public platform::uikit::UIViewController,
                                            public platform::uikit::UITableViewDataSource,
                                            public platform::uikit::UITableViewDelegate {
 public:
  static constexpr double kSectionHeaderHeight = 30;

  // The samples count back from now, or from |nowMillis| (milliseconds since
  // 1970) when given.
  explicit QuorvelMessagePreviewViewController(std::optional<int64_t> nowMillis = std::nullopt);

  // The 6 bubble samples and the 17 card samples of a moment.
  static std::vector<QuorvelDisplayMessage> sampleMessages(int64_t nowMillis);
  static std::vector<QuorvelDisplayMessage> sampleRows(int64_t nowMillis);
  // |samples| with a day row before the first sample of each day, day
  // labels read at |nowMillis|.
  static std::vector<ChatDisplayRow> dateRows(const std::vector<QuorvelDisplayMessage>& samples,
                                              int64_t nowMillis);
  static QuorvelMessageGroupPosition groupPosition(
      size_t index, const std::vector<QuorvelDisplayMessage>& samples);
  static std::shared_ptr<platform::uikit::UIView> makeSectionHeader(int section);
  static std::optional<std::string> sectionTitle(int section);

  void viewDidLoad() override;

  int numberOfSections(platform::uikit::UITableView&) override { return 2; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& indexPath) override;
  std::optional<std::string> titleForHeaderInSection(platform::uikit::UITableView&,
                                                     int section) override {
    return sectionTitle(section);
  }
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override {
    return makeSectionHeader(section);
  }
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&, int) override {
    return kSectionHeaderHeight;
  }

  const std::shared_ptr<platform::uikit::UITableView> tableView;
  const std::vector<QuorvelDisplayMessage> bubbleSamples;
  const std::vector<QuorvelDisplayMessage> cardSamples;

 private:
  const std::vector<QuorvelDisplayMessage>& samplesOf(int section) const;
  void showMentionAlert(const QuorvelMentionTarget& target);

  const int64_t now_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELMESSAGEPREVIEWVIEWCONTROLLER_H_
