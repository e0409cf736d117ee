/*
 * Checks that a Boost failure is logged at fatal level before the process dies. The appender
 * prints to stderr because the death test matches its pattern against the child's stderr.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <boost/throw_exception.hpp>
#include <stdexcept>

#include "core/log/qlogger.h"

namespace {

void StderrAppender(const LogRecordInfo* info, const char* log) {
  fprintf(stderr, "%d|%s|%s|%d|%s\n", info->level, info->tag, info->function, info->line, log);
}

TEST(BoostExceptionDeathTest, HookLogsThenAborts) {
  EXPECT_DEATH(
      {
        qlogger_SetLevel(kLevelVerbose);
        qlogger_InstallAppender(&StderrAppender);
        boost::throw_exception(std::runtime_error("bad thing"));
      },
      "5\\|core::comm\\|throw_exception\\|30\\|boost exception:bad thing");
}

}  // namespace
