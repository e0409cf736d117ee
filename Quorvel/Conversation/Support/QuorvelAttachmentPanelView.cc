/*
 * Builds the grid of attachment buttons and answers questions about each action from one static
 * table. make() constructs the panel and then runs build(), which asks listedActions() what to
 * show, fills rows of four and gives each button a tap handler that forwards its action to
 * onSelect. The table is indexed by the enum's numeric value, so the order of Action and the order
 * of the table must stay the same. The sizes used in build() and in heightForActionCount() also
 * belong together.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentPanelView.h"

#include <cmath>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelAttachmentActionButton.h"
#include "platform/foundation/launch_environment.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

namespace ui = platform::uikit;
using Action = QuorvelAttachmentPanelView::Action;

namespace {

// The texts are never null, and "" stands for none: they are turned into std::string, and
// identifier is dereferenced to see whether it is empty.
struct ActionFacts {
  const char* title;
  const char* symbol;
  const char* asset;
  const char* identifier;  // the fixed ones of the test actions
};

// There is no bounds check and no lookup by name. Action::keep has the value 8 and so reads the
// ninth row, "收藏"; an action inserted in the enum needs its row at the same position here.
const ActionFacts& Facts(Action action) {
  static const ActionFacts kFacts[] = {
      {"表情", "face.smiling", "", ""},
      {"贴纸", "face.smiling.inverse", "", ""},
      {"相机", "camera", "", ""},
      {"图片", "photo", "", ""},
      {"视频", "video", "", ""},
      {"文件", "folder", "quorvel_attachment_file", ""},
      {"联系人", "phone", "quorvel_attachment_contact", ""},
      {"位置", "location", "quorvel_attachment_location", ""},
      {"收藏", "square.on.square", "quorvel_attachment_keep", ""},
      {"分账", "dollarsign.circle", "quorvel_attachment_split_bill", ""},
      {"投票", "chart.bar", "quorvel_attachment_polling", ""},
      {"日程", "calendar", "quorvel_attachment_schedule", ""},
      {"礼物", "gift", "quorvel_attachment_gift", ""},
      {"测试图片", "photo.badge.plus", "", "attachment.uiTestImage"},
      {"测试文件", "doc.badge.plus", "", "attachment.uiTestFile"},
      {"测试视频", "video.badge.plus", "", "attachment.uiTestVideo"},
      {"测试音频", "waveform.badge.plus", "", "attachment.uiTestAudio"},
  };
  return kFacts[static_cast<size_t>(action)];
}

constexpr size_t kPerRow = 4;

}  // namespace

std::string QuorvelAttachmentPanelView::title(Action action) { return Facts(action).title; }
std::string QuorvelAttachmentPanelView::symbolName(Action action) { return Facts(action).symbol; }
std::string QuorvelAttachmentPanelView::assetName(Action action) { return Facts(action).asset; }

// Unavailable actions are still listed and get a button. The tap handler in build() does not ask
// this function, so the refusal has to come from the button.
bool QuorvelAttachmentPanelView::isAvailable(Action action) {
  return action != Action::keep && action != Action::splitBill && action != Action::gift;
}

// Without a fixed identifier the title becomes part of it: the camera gives "attachment.相机".
// Changing such a title therefore changes the identifier that UI tests look up.
std::string QuorvelAttachmentPanelView::accessibilityIdentifier(Action action) {
  const ActionFacts& facts = Facts(action);
  return *facts.identifier != '\0' ? facts.identifier : std::string("attachment.") + facts.title;
}

std::vector<Action> QuorvelAttachmentPanelView::listedActions() {
  std::vector<Action> actions;
  // Walks the enum by value, so a new standard action must be declared between emoji and gift to
  // be listed.
  for (int a = static_cast<int>(Action::emoji); a <= static_cast<int>(Action::gift); ++a) {
    actions.push_back(static_cast<Action>(a));
  }
  if (platform::foundation::IsEnvironmentSwitchOn("QUORVEL_UI_TEST_MEDIA")) {
    actions.insert(actions.end(), {Action::uiTestImage, Action::uiTestFile, Action::uiTestVideo,
                                   Action::uiTestAudio});
  }
  return actions;
}

double QuorvelAttachmentPanelView::heightForActionCount(size_t count) {
  // The cast comes before the division, which would otherwise drop the remainder. 13 actions give
  // ceil(3.25) = 4 rows and 4 * 56 + 40 + 3 * 10 = 294. A count of 0 gives 30, not 0.
  const double rows = std::ceil(double(count) / kPerRow);
  return rows * 56 + 40 + (rows - 1) * 10;
}

std::shared_ptr<QuorvelAttachmentPanelView> QuorvelAttachmentPanelView::make(ui::CGRect frame) {
  // build() cannot move into the constructor: weak_from_this() yields an empty pointer until the
  // shared_ptr exists, and the tap handlers would then never find the panel. It runs once, as a
  // second run would add every row again.
  auto panel = std::make_shared<QuorvelAttachmentPanelView>(Key(), frame);
  panel->build();
  return panel;
}

QuorvelAttachmentPanelView::QuorvelAttachmentPanelView(Key, ui::CGRect frame)
    : gridStack_(std::make_shared<ui::UIStackView>()),
      topDividerView_(std::make_shared<ui::UIView>()) {
  setFrame(frame);
}

void QuorvelAttachmentPanelView::build() {
  setBackgroundColor(Theme::surface());
  setClipsToBounds(true);

  topDividerView_->setBackgroundColor(Theme::separator());
  topDividerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  gridStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  gridStack_->setAlignment(ui::UIStackViewAlignment::fill);
  // Equal rows get their 56 only if the panel has the height from heightForActionCount(): (294 -
  // 40 - 30) / 4 = 56. The spacing of 10 and the insets of 20 below are counted there too.
  gridStack_->setDistribution(ui::UIStackViewDistribution::fillEqually);
  gridStack_->setSpacing(10);
  gridStack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(topDividerView_);
  addSubview(gridStack_);
  // Both views are already subviews here, as the constraints need a common ancestor. The divider
  // is one physical pixel high, a third of a point at scale 3.
  ui::NSLayoutConstraint::activateConstraints({
      topDividerView_->leadingAnchor().constraintEqualToAnchor(leadingAnchor()),
      topDividerView_->trailingAnchor().constraintEqualToAnchor(trailingAnchor()),
      topDividerView_->topAnchor().constraintEqualToAnchor(topAnchor()),
      topDividerView_->heightAnchor().constraintEqualToConstant(1 / ui::UIScreen::main().scale()),
      gridStack_->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 16),
      gridStack_->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -16),
      gridStack_->topAnchor().constraintEqualToAnchor(topAnchor(), 20),
      gridStack_->bottomAnchor().constraintEqualToAnchor(bottomAnchor(), -20),
  });

  const std::vector<Action> actions = listedActions();
  std::shared_ptr<ui::UIStackView> row;
  for (size_t i = 0; i < actions.size(); ++i) {
    // A new row starts at indices 0, 4, 8 and so on. A short last row is not padded, so with
    // fillEqually a single button in it takes the full width.
    if (i % kPerRow == 0) {
      row = std::make_shared<ui::UIStackView>();
      row->setAxis(ui::UILayoutConstraintAxis::horizontal);
      row->setAlignment(ui::UIStackViewAlignment::fill);
      row->setDistribution(ui::UIStackViewDistribution::fillEqually);
      row->setSpacing(12);
      gridStack_->addArrangedSubview(row);
    }
    auto button = QuorvelAttachmentActionButton::make(actions[i]);
    // The panel owns the button through its rows, so a shared pointer in the handler would make a
    // cycle and keep both alive.
    std::weak_ptr<UIView> weak = weak_from_this();
    const Action action = actions[i];
    button->onTap = [weak, action] {
      auto panel = std::static_pointer_cast<QuorvelAttachmentPanelView>(weak.lock());
      // onSelect is read at the tap, not when the button is made, so it may be set or replaced
      // after make() returns.
      if (panel && panel->onSelect) panel->onSelect(action);
    };
    row->addArrangedSubview(button);
  }
}
