/*
 * Picks the report text for a pthread return code, first by the caller's list and then by a fixed
 * table. The results are string literals, so callers never free them.
 */
#include "core/comm/thread/pthread_error_text.h"

#include <errno.h>

#include <algorithm>

namespace {

struct ErrorText {
  int code;
  const char* text;
};

constexpr ErrorText kTexts[] = {
    {EAGAIN, "0 == EAGAIN"}, {EBUSY, "0 == EBUSY"},   {EDEADLK, "0 == EDEADLK"},
    {EINVAL, "0 == EINVAL"}, {ENOMEM, "0 == ENOMEM"}, {EPERM, "0 == EPERM"},
};

}  // namespace

const char* PthreadErrorText(int ret, std::initializer_list<int> known) {
  if (std::find(known.begin(), known.end(), ret) != known.end()) {
    for (const ErrorText& t : kTexts) {
      if (t.code == ret) return t.text;
    }
  }
  // Also the answer for a listed code that has no entry in kTexts.
  return "0 == ret";
}
