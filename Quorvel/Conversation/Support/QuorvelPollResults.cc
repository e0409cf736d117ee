/*
 * Turns a poll's options and vote counts into message text and shows that text in an alert with
 * one button. The presenting function gets its message from the text function, so the wording can
 * be checked without a screen.
 */
#include "Quorvel/Conversation/Support/QuorvelPollResults.h"

#include "platform/uikit/alert_controller.h"

namespace ui = platform::uikit;

std::string pollResultsMessage(const std::vector<std::string>& options,
                               const std::vector<int64_t>& counts) {
  if (options.empty()) return "暂时没有可展示的选项";
  std::string message;
  for (size_t i = 0; i < options.size(); ++i) {
    // The index is tested before counts is read, so a short vector is not read past its end: three
    // options with {3, 1} give 3, 1 and 0.
    const int64_t count = i < counts.size() && counts[i] > 0 ? counts[i] : 0;
    if (i > 0) message += "\n";
    message += options[i] + "：" + std::to_string(count) + "票";
  }
  return message;
}

std::shared_ptr<ui::UIAlertController> showPollResults(ui::UIViewController& screen,
                                                       const std::string& question,
                                                       const std::vector<std::string>& options,
                                                       const std::vector<int64_t>& counts) {
  auto alert = ui::UIAlertController::make(question, pollResultsMessage(options, counts),
                                           ui::UIAlertControllerStyle::alert);
  alert->addAction(ui::UIAlertAction::make("确定", ui::UIAlertActionStyle::defaultStyle));
  screen.present(alert, true);
  return alert;
}
