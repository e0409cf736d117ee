/*
 * Compiles an ICU regular expression once and runs searches over UTF-16 text with it. Each search
 * works on its own clone, which Matcher makes and binds to the time limit and the text, so const
 * calls share no search position. A pattern that did not compile, or a clone that cannot be set
 * up, gives no matches from matches and the unchanged text from replaceAll. Two converters carry
 * text between UTF-8 and the UTF-16 that ICU reads.
 */
#include "Quorvel/AppShell/Loaders/QuorvelHTMLPattern.h"

#include <unicode/ustring.h>

#include <cstdint>
#include <memory>

namespace {

// Lets a matcher go whatever way the function that made it ends.
struct MatcherCloser {
  void operator()(URegularExpression* matcher) const { uregex_close(matcher); }
};

}  // namespace

QuorvelHTMLPattern::QuorvelHTMLPattern(const std::string& pattern) {
  std::u16string text = ToUTF16(pattern);
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  compiled_ = uregex_open(text.data(), static_cast<int32_t>(text.size()),
                          UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL, &where, &status);
  if (U_FAILURE(status)) {
    if (compiled_ != nullptr) uregex_close(compiled_);
    compiled_ = nullptr;
  }
}

QuorvelHTMLPattern::~QuorvelHTMLPattern() {
  if (compiled_ != nullptr) uregex_close(compiled_);
}

URegularExpression* QuorvelHTMLPattern::Matcher(const std::u16string& text) const {
  if (compiled_ == nullptr) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  URegularExpression* matcher = uregex_clone(compiled_, &status);
  if (U_FAILURE(status)) {
    if (matcher != nullptr) uregex_close(matcher);
    return nullptr;
  }
  uregex_setTimeLimit(matcher, kTimeLimitSteps, &status);
  // ICU points at the text and does not copy it, so |text| has to outlive the matcher. After a
  // failed status from the line before, this call does nothing, so one check below covers both.
  uregex_setText(matcher, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) {
    uregex_close(matcher);
    return nullptr;
  }
  return matcher;
}

std::vector<QuorvelHTMLPattern::Groups> QuorvelHTMLPattern::matches(const std::u16string& text,
                                                                    size_t limit) const {
  std::vector<Groups> found;
  std::unique_ptr<URegularExpression, MatcherCloser> matcher(Matcher(text));
  if (!matcher) return found;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t groups = uregex_groupCount(matcher.get(), &status);
  while (found.size() < limit) {
    status = U_ZERO_ERROR;
    // Running out of time shows up as a failed status and ends the loop; the matches found so far
    // are still returned.
    if (!uregex_findNext(matcher.get(), &status) || U_FAILURE(status)) break;
    Groups match;
    for (int32_t g = 0; g <= groups; ++g) {
      int32_t start = uregex_start(matcher.get(), g, &status);
      int32_t end = uregex_end(matcher.get(), g, &status);
      // A group that took no part in the match has start -1. It gets an empty string so that later
      // groups keep their index: "(a)|(b)" on "b" gives {"b", "", "b"}.
      if (U_FAILURE(status) || start < 0 || end < start) {
        match.emplace_back();
        status = U_ZERO_ERROR;
        continue;
      }
      match.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    }
    found.push_back(std::move(match));
  }
  return found;
}

std::u16string QuorvelHTMLPattern::replaceAll(const std::u16string& text,
                                              const std::u16string& replacement) const {
  std::unique_ptr<URegularExpression, MatcherCloser> matcher(Matcher(text));
  if (!matcher) return text;
  std::u16string out;
  size_t copied = 0;
  UErrorCode status = U_ZERO_ERROR;
  while (uregex_findNext(matcher.get(), &status) && U_SUCCESS(status)) {
    int32_t start = uregex_start(matcher.get(), 0, &status);
    int32_t end = uregex_end(matcher.get(), 0, &status);
    if (U_FAILURE(status)) break;
    // |copied| is the end of the previous match. Replacing "<[^>]+>" with " " in "a<b>c" matches 1
    // to 4: "a" and " " are written, |copied| becomes 4, and the tail "c" follows after the loop.
    out.append(text, copied, static_cast<size_t>(start) - copied);
    out += replacement;
    copied = static_cast<size_t>(end);
  }
  // Half-replaced output is dropped here, whereas matches keeps what it found.
  if (U_FAILURE(status)) return text;
  out.append(text, copied, std::u16string::npos);
  return out;
}

std::u16string QuorvelHTMLPattern::ToUTF16(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // Without a buffer ICU reports an overflow but still sets the length, so this status is reset
  // and not checked.
  u_strFromUTF8WithSub(nullptr, 0, &units, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                       nullptr, &status);
  std::u16string out(static_cast<size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), units, &units, utf8.data(), static_cast<int32_t>(utf8.size()),
                       0xFFFD, nullptr, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return u"";
  return out;
}

std::string QuorvelHTMLPattern::ToUTF8(const std::u16string& utf16) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t bytes = 0;
  u_strToUTF8WithSub(nullptr, 0, &bytes, utf16.data(), static_cast<int32_t>(utf16.size()), 0xFFFD,
                     nullptr, &status);
  std::string out(static_cast<size_t>(bytes), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), bytes, &bytes, utf16.data(), static_cast<int32_t>(utf16.size()),
                     0xFFFD, nullptr, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return "";
  return out;
}
