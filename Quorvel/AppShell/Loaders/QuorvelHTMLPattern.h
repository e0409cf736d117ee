// A regular expression over page text, matched case-insensitively with "."
// taking line breaks too. Pages come from anywhere, so every match operation
// runs under a time limit: a search that hits it ends as if nothing more
// matched. Immutable once built; safe to use from several threads at once.
#ifndef QUORVEL_APPSHELL_LOADERS_QUORVELHTMLPATTERN_H_
#define QUORVEL_APPSHELL_LOADERS_QUORVELHTMLPATTERN_H_

#include <unicode/uregex.h>

#include <cstddef>
#include <string>
#include <vector>

class QuorvelHTMLPattern {
 public:
  // The groups of one match: index 0 is the whole match.
  using Groups = std::vector<std::u16string>;

  // Steps of the match engine one match operation may take (roughly
  // milliseconds).
  static constexpr int32_t kTimeLimitSteps = 500;

  explicit QuorvelHTMLPattern(const std::string& pattern);
  ~QuorvelHTMLPattern();
  QuorvelHTMLPattern(const QuorvelHTMLPattern&) = delete;
  QuorvelHTMLPattern& operator=(const QuorvelHTMLPattern&) = delete;

  bool ok() const { return compiled_ != nullptr; }

  // The matches of |text| in order, at most |limit| of them.
  std::vector<Groups> matches(const std::u16string& text, size_t limit = SIZE_MAX) const;
  // |text| with every match replaced by |replacement| (taken literally).
  // |text| itself when the search runs out of time.
  std::u16string replaceAll(const std::u16string& text, const std::u16string& replacement) const;

  static std::u16string ToUTF16(const std::string& utf8);
  static std::string ToUTF8(const std::u16string& utf16);

 private:
  // A private matcher for one operation; null on failure.
  URegularExpression* Matcher(const std::u16string& text) const;

  URegularExpression* compiled_ = nullptr;
};

#endif  // QUORVEL_APPSHELL_LOADERS_QUORVELHTMLPATTERN_H_
