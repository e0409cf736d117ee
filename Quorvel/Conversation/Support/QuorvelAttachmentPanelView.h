// The grid of attachment actions shown in place of the keyboard: icon and
// title buttons, four to a row, the unavailable ones drawn muted and
// refusing taps, the test-media ones only when the launch environment asks
// for them. A choice goes to onSelect; the panel itself changes nothing.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTPANELVIEW_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTPANELVIEW_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class QuorvelAttachmentPanelView : public platform::uikit::UIView {
 public:
  enum class Action {
    emoji,
    sticker,
    camera,
    image,
    video,
    file,
    contact,
    location,
    keep,
    splitBill,
    polling,
    schedule,
    gift,
    uiTestImage,
    uiTestFile,
    uiTestVideo,
    uiTestAudio,
  };

  // Views take subviews and constraints only once they are shared, so the
  // panel is made and built here in one go.
  static std::shared_ptr<QuorvelAttachmentPanelView> make(platform::uikit::CGRect frame = {});

  class Key {
    friend class QuorvelAttachmentPanelView;
    Key() = default;
  };
  QuorvelAttachmentPanelView(Key, platform::uikit::CGRect frame);

  std::function<void(Action)> onSelect;

  // The thirteen standard actions, then the four test-media ones when
  // "QUORVEL_UI_TEST_MEDIA" is exactly "1"; the environment is read anew
  // on each call.
  static std::vector<Action> listedActions();
  // The panel's height for |count| actions: rows of 56 with 10 between
  // them inside insets of 20 above and below.
  static double heightForActionCount(size_t count);

  static std::string title(Action action);
  static std::string symbolName(Action action);
  // The artwork among the app's assets; empty when the action has none.
  static std::string assetName(Action action);
  static bool isAvailable(Action action);
  static std::string accessibilityIdentifier(Action action);

  const std::shared_ptr<platform::uikit::UIStackView>& gridStack() const { return gridStack_; }
  const std::shared_ptr<platform::uikit::UIView>& topDividerView() const { return topDividerView_; }

 private:
  std::shared_ptr<platform::uikit::UIStackView> gridStack_;
  void build();

  std::shared_ptr<platform::uikit::UIView> topDividerView_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTPANELVIEW_H_
