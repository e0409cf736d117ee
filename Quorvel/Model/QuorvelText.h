// Small text helpers of the model.
#ifndef QUORVEL_MODEL_QUORVELTEXT_H_
#define QUORVEL_MODEL_QUORVELTEXT_H_

#include <string>

class QuorvelText {
 public:
  // Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
  static bool isValidUTF8(const std::string& text);
};

#endif  // QUORVEL_MODEL_QUORVELTEXT_H_
