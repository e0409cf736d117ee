// One poll as the app layer builds and shows it. Polls come from init, which
// admits only a non-blank id, a question and 2 to 6 options, all trimmed.
#ifndef QUORVEL_MODEL_QUORVELPOLL_H_
#define QUORVEL_MODEL_QUORVELPOLL_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct QuorvelPoll {
  static constexpr size_t kMinOptions = 2;
  static constexpr size_t kMaxOptions = 6;

  // The trimmed question and non-empty trimmed options, in order; none when
  // the question is blank, the options are too few or too many, or the id is
  // blank. The id is kept as given.
  static std::optional<QuorvelPoll> init(const std::string& id, const std::string& question,
                                         const std::vector<std::string>& options,
                                         bool allowsMultipleSelection);

  std::string id;
  std::string question;
  std::vector<std::string> options;  // addressed by position from 0
  bool allowsMultipleSelection = false;

  bool operator==(const QuorvelPoll& other) const = default;
};

template <>
struct std::hash<QuorvelPoll> {
  std::size_t operator()(const QuorvelPoll& poll) const;
};

#endif  // QUORVEL_MODEL_QUORVELPOLL_H_
