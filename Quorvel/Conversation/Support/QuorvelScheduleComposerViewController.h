// The form a schedule entry is written in: a title, a start on the date
// picker (never before the form opened, in steps of 5 minutes), and an
// optional place and note. The end is always an hour after the start. A
// valid entry goes to onCreate and the form closes; a blank title keeps it
// open behind one alert. Times come from the main queue's clock.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELSCHEDULECOMPOSERVIEWCONTROLLER_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELSCHEDULECOMPOSERVIEWCONTROLLER_H_

#include <functional>
#include <memory>

#include "Quorvel/Conversation/Support/QuorvelFormScrollView.h"
#include "Quorvel/Model/QuorvelSchedule.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

class QuorvelScheduleComposerViewController : public platform::uikit::UIViewController,
                                              public platform::uikit::UITextFieldDelegate {
 public:
  QuorvelScheduleComposerViewController();

  std::function<void(const QuorvelSchedule&)> onCreate;

  const std::shared_ptr<QuorvelFormScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::uikit::UIStackView>& contentStack() const {
    return contentStack_;
  }
  const std::shared_ptr<platform::uikit::UITextField>& titleField() const { return titleField_; }
  const std::shared_ptr<platform::uikit::UITextField>& locationField() const {
    return locationField_;
  }
  const std::shared_ptr<platform::uikit::UITextField>& noteField() const { return noteField_; }
  const std::shared_ptr<platform::uikit::UIDatePicker>& startDatePicker() const {
    return startDatePicker_;
  }

  void viewDidLoad() override;
  void cancelTapped();
  void createTapped();
  bool textFieldShouldReturn(platform::uikit::UITextField& field) override;

 private:
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
  std::shared_ptr<QuorvelFormScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UITextField> titleField_;
  std::shared_ptr<platform::uikit::UITextField> locationField_;
  std::shared_ptr<platform::uikit::UITextField> noteField_;
  std::shared_ptr<platform::uikit::UIDatePicker> startDatePicker_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELSCHEDULECOMPOSERVIEWCONTROLLER_H_
