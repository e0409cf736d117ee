/*
 * Checks that a code is named only when the caller lists it, with EBUSY as one the table knows but
 * the list leaves out.
 */
#include "core/comm/thread/pthread_error_text.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PthreadErrorTextTest, NamesOnlyTheListedErrors) {
  struct Case {
    int ret;
    const char* text;
  };
  const Case cases[] = {
      {EDEADLK, "0 == EDEADLK"}, {EINVAL, "0 == EINVAL"},
      {EAGAIN, "0 == EAGAIN"},   {EBUSY, "0 == ret"},  // not one this call returns
      {ETIMEDOUT, "0 == ret"},
  };
  for (const Case& c : cases) {
    // The std::string makes this compare characters, not pointers.
    EXPECT_EQ(std::string(PthreadErrorText(c.ret, {EDEADLK, EINVAL, EAGAIN})), c.text) << c.ret;
  }
}

}  // namespace
