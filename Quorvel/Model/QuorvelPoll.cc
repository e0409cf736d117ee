/*
 * Builds polls that meet the rules on id, question and options, or none at all, and hashes them
 * for use as keys.
 */
#include "Quorvel/Model/QuorvelPoll.h"

#include "Quorvel/Model/QuorvelRecordHash.h"
#include "Quorvel/Model/QuorvelText.h"

std::optional<QuorvelPoll> QuorvelPoll::init(const std::string& id, const std::string& question,
                                             const std::vector<std::string>& options,
                                             bool allowsMultipleSelection) {
  QuorvelPoll poll;
  poll.question = QuorvelText::trimWhitespace(question);
  for (const std::string& option : options) {
    std::string trimmed = QuorvelText::trimWhitespace(option);
    // Blank options are dropped before counting, so "A", " ", "B" passes as two options;
    // duplicates stay.
    if (!trimmed.empty()) poll.options.push_back(std::move(trimmed));
  }
  if (poll.question.empty() || poll.options.size() < kMinOptions ||
      poll.options.size() > kMaxOptions) {
    return std::nullopt;
  }
  // Trimming serves only the blank test.
  if (QuorvelText::trimWhitespace(id).empty()) return std::nullopt;
  poll.id = id;
  poll.allowsMultipleSelection = allowsMultipleSelection;
  return poll;
}

std::size_t std::hash<QuorvelPoll>::operator()(const QuorvelPoll& p) const {
  // Covers the same fields as the equality operator, which keeps equal polls on equal hashes.
  return quorvel_hash::fields(p.id, p.question, p.options, p.allowsMultipleSelection);
}
