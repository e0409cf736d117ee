// The poll results alert of the conversation screen: the question as title,
// one line per option with its votes, and a single "确定".
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELPOLLRESULTS_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELPOLLRESULTS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::uikit {
class UIAlertController;
class UIViewController;
}  // namespace platform::uikit

// "option：N票" per option in option order, joined by line breaks; a missing
// or negative count is 0. "暂时没有可展示的选项" without options.
std::string pollResultsMessage(const std::vector<std::string>& options,
                               const std::vector<int64_t>& counts);

// The alert, presented animated over |screen|; returned for its caller.
std::shared_ptr<platform::uikit::UIAlertController> showPollResults(
    platform::uikit::UIViewController& screen, const std::string& question,
    const std::vector<std::string>& options, const std::vector<int64_t>& counts);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELPOLLRESULTS_H_
