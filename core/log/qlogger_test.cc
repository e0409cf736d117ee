/*
 * Checks the log front end from the statement macros to the lines that come out. Most tests hold a
 * LogCapture and read back its lines after the statements have ended, since a QLogger writes in
 * its destructor. The format tests instead build a QLogger by hand and read its message and level
 * while it is still alive.
 */
#include "core/log/qlogger.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_capture.h"

namespace {

// Clears all 16 entries first, because DoTypeSafeFormat treats null as a missing argument and
// would otherwise read stray pointers. The array keeps addresses, so both arguments must outlive
// its use.
const QLoggerArg* Args(const QLoggerArg& a, const QLoggerArg& b, const QLoggerArg** out) {
  for (int i = 0; i < 16; ++i) out[i] = nullptr;
  out[0] = &a;
  out[1] = &b;
  return out[0];
}

TEST(QLoggerTest, LevelGate) {
  {
    // kLevelNone is 6, one above kLevelFatal, so even a fatal statement is gated off.
    LogCapture capture(kLevelNone);
    qfatal("t") << "never";
    EXPECT_TRUE(capture.lines().empty());
  }
  LogCapture capture(kLevelDebug);
  qverbose("t") << "skipped";
  qdebug("t") << "written";
  auto lines = capture.lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("written", lines[0].text);
  EXPECT_EQ(kLevelDebug, lines[0].level);
  EXPECT_EQ("t", lines[0].tag);
}

// The macro must not take over the caller's else. With logging off, the taken branch writes
// nothing, and the else must still run just once, for the false pass.
TEST(QLoggerTest, StatementUnderUnbracedIfKeepsItsElse) {
  for (int level : {kLevelDebug, kLevelNone}) {
    LogCapture capture(level);
    int elses = 0;
    for (bool then : {true, false})
      if (then)
        qinfo("t") << "then";
      else
        ++elses;
    EXPECT_EQ(1, elses) << "level " << level;
    EXPECT_EQ(level == kLevelNone ? 0u : 1u, capture.lines().size());
  }
}

// Two arguments are supplied, so "%3" and a third "%_" reach null entries. The fatal cases also
// show that text before the mark is kept and that a bad mark such as "%q" does not stop the
// expansion.
TEST(QLoggerTest, TypeSafeFormatExpansion) {
  struct Case {
    const char* format;
    std::string text;
    int level;
  } cases[] = {
      {"%_ %_", "a b", kLevelInfo},
      {"%1%0", "ba", kLevelInfo},
      {"%1 %_", "b b", kLevelInfo},
      {"100%%", "100%", kLevelInfo},
      {"%3", "{!!! void QLogger::DoTypeSafeFormat: _args[3] == NULL !!!}", kLevelFatal},
      {"%_%_%_", "ab{!!! void QLogger::DoTypeSafeFormat: _args[2] == NULL !!!}", kLevelFatal},
      {"x%q y", "x{!!! void QLogger::DoTypeSafeFormat: %q not fit mode !!!} y", kLevelFatal},
      {"end%", "end{!!! void QLogger::DoTypeSafeFormat: % not fit mode !!!}", kLevelFatal},
  };
  for (const auto& c : cases) {
    QLogger log(kLevelInfo, "t", "f", "fn", 1);
    QLoggerArg a("a"), b("b");
    const QLoggerArg* args[16];
    Args(a, b, args);
    log.DoTypeSafeFormat(c.format, args);
    EXPECT_EQ(c.text, log.message()) << c.format;
    EXPECT_EQ(c.level, log.level()) << c.format;
  }
}

TEST(QLoggerTest, NullArgumentText) {
  QLogger log(kLevelInfo, "t", "f", "fn", 1);
  // QLoggerArg cannot be copied; this works because the returned temporary is built directly in
  // the variable.
  QLoggerArg a = QLoggerArg::Null();
  QLoggerArg b("b");
  const QLoggerArg* args[16];
  Args(a, b, args);
  log.DoTypeSafeFormat("%_", args);
  EXPECT_EQ("{!!! void QLogger::DoTypeSafeFormat: _args[0]->str() == NULL !!!}", log.message());
  EXPECT_EQ(kLevelFatal, log.level());
}

TEST(QLoggerTest, TsfConvertsArguments) {
  LogCapture capture;
  // The minimum is written as a subtraction because 9223372036854775808 does not fit a signed
  // literal.
  int64_t big = -9223372036854775807LL - 1;
  qinfo("t").TSF("%_|%_|%_|%_|%_", 42, -7, big, std::string("s"), 3u);
  auto lines = capture.lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("42|-7|-9223372036854775808|s|3", lines[0].text);
}

TEST(QLoggerTest, ArgConversions) {
  struct Case {
    int64_t value;
    int base;
    bool lower;
    std::string text;
  } cases[] = {
      {-255, 16, false, "-FF"}, {-255, 16, true, "-ff"},   {0, 10, false, "0"},
      {35, 36, false, "Z"},     {5, 1, false, "itoa err"}, {5, 37, false, "itoa err"},
      {-10, 2, false, "-1010"},
  };
  for (const auto& c : cases) {
    QLoggerArg arg("");
    arg.FromInt32(static_cast<int32_t>(c.value), c.base, c.lower);
    EXPECT_EQ(c.text, arg.str()) << c.value << " base " << c.base;
    // Both widths must give the same text, and calling them on one object shows that each
    // conversion replaces the previous one.
    arg.FromInt64(c.value, c.base, c.lower);
    EXPECT_EQ(c.text, arg.str()) << c.value << " base " << c.base;
  }
  QLoggerArg p(reinterpret_cast<const void*>(0x1A2B));
  EXPECT_STREQ("0x1A2B", p.str());
  QLoggerArg n(nullptr);
  EXPECT_STREQ("0x0", n.str());
  QLoggerArg m("");
  // INT32_MIN has no positive counterpart in 32 bits, so this would fail if the conversion negated
  // its value first.
  m.FromInt32(INT32_MIN);
  EXPECT_STREQ("-2147483648", m.str());
}

TEST(QLoggerTest, NullPrintfFormatIsFatal) {
  QLogger log(kLevelInfo, "t", "f", "fn", 1);
  const char* format = nullptr;
  log(format);
  EXPECT_EQ(kLevelFatal, log.level());
  EXPECT_EQ("{!!! QLogger& QLogger::operator()(const char* _format, ...): _format == NULL !!!}",
            log.message());
}

TEST(QLoggerTest, EmptyStatementWritesNothingAndRecordIsFilled) {
  LogCapture capture;
  { qinfo("t"); }
  EXPECT_TRUE(capture.lines().empty());
  qinfo("t")("n=%d", 5);
  auto lines = capture.lines();
  // One line proves that the empty statement above wrote nothing.
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("n=5", lines[0].text);
  EXPECT_NE(0, lines[0].info.timeval.tv_sec);
  EXPECT_EQ(getpid(), lines[0].info.pid);
  EXPECT_EQ(lines[0].info.tid, lines[0].info.maintid);  // gtest runs on the main thread
}

TEST(QLoggerTest, MergeFromTakesTheHigherLevel) {
  LogCapture capture;
  {
    QLogger outer(kLevelInfo, "t", "f", "fn", 1);
    outer << "one;";
    {
      QLogger inner(kLevelError, "t", "f", "fn", 2);
      inner << "two;";
      // Inner ends first but has been emptied, so only outer writes, with both texts in order.
      outer.MergeFrom(inner);
      EXPECT_TRUE(inner.message().empty());
    }
    EXPECT_EQ(kLevelError, outer.level());
  }
  auto lines = capture.lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("one;two;", lines[0].text);
}

TEST(QLoggerTest, AssertReports) {
  LogCapture capture;
  QASSERT(1 == 2);
  QASSERT2(false, "value %d", 7);
  {
    QLogger statement(kLevelInfo, "t", "file.cc", "fn", 9);
    // The "%s" must come out unchanged, which shows that the message is passed as an argument and
    // not as a format.
    statement.Assert("x > 0") << "%s is plain";
  }
  auto lines = capture.lines();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("[ASSERT(1 == 2)]", lines[0].text);
  EXPECT_EQ("[ASSERT(false)]value 7", lines[1].text);
  EXPECT_EQ("[ASSERT(x > 0)]%s is plain", lines[2].text);
  // The third statement began as info under tag "t", so both checks also prove that an assertion
  // overrides level and tag.
  for (const auto& l : lines) {
    EXPECT_EQ(kLevelFatal, l.level);
    EXPECT_EQ("core::comm", l.tag);
  }
}

TEST(QLoggerTest, WriteRecordOfNullText) {
  LogCapture capture;
  LogRecordInfo info;
  info.level = kLevelInfo;
  qlogger_WriteRecord(&info, nullptr);
  auto lines = capture.lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("NULL == _log", lines[0].text);
  EXPECT_EQ(kLevelFatal, lines[0].level);
}

TEST(QLoggerTest, ScopeTracer) {
  LogCapture capture(kLevelDebug);
  {
    // Verbose is below the debug threshold, so neither its entry nor its exit line may appear.
    ScopeTracer off(kLevelVerbose, "t", "quiet", "f", "fn", 1);
    ScopeTracer on(kLevelDebug, "t", "work", "f", "fn", 1, "extra");
    on.exit_text() = "done";
  }
  auto lines = capture.lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("-> work extra", lines[0].text);
  // The elapsed time varies from run to run, so only the text around it is compared.
  EXPECT_EQ(0u, lines[1].text.find("<- work +"));
  EXPECT_NE(std::string::npos, lines[1].text.find(", done"));
}

}  // namespace
