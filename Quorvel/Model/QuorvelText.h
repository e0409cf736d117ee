// Small text helpers of the model.
#ifndef QUORVEL_MODEL_QUORVELTEXT_H_
#define QUORVEL_MODEL_QUORVELTEXT_H_

#include <cstdint>
#include <optional>
#include <string>

class QuorvelText {
 public:
  // Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
  static bool isValidUTF8(const std::string& text);
  // The whole text as one decimal number: an optional sign, then only digits,
  // within 64 bits. Absent for anything else, the empty text included.
  static std::optional<int64_t> wholeInteger(const std::string& text);
  // |text| without white space and line breaks at either end, by the Unicode
  // rule (platform/foundation/whitespace.h): the one trim of user and
  // outside texts in the model and the bridges.
  static std::string trimWhitespace(const std::string& text);
};

#endif  // QUORVEL_MODEL_QUORVELTEXT_H_
