#include "Quorvel/Conversation/Support/QuorvelCallPillText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The titles and details the bridge gives each call state, and the odd ones.
TEST(CallPillText, TextAndAnnouncementPerCallState) {
  const struct {
    const char* title;
    const char* detail;
    const char* time;
    const char* pill;
    const char* label;
  } cases[] = {
      {"语音通话", "通话结束", "09:05", "语音通话 · 通话结束", "语音通话，通话结束，09:05"},
      {"视频通话", "通话中", "23:59", "视频通话 · 通话中", "视频通话，通话中，23:59"},
      {"多人语音通话", "当前有 3 位参与者", "12:00", "多人语音通话 · 当前有 3 位参与者",
       "多人语音通话，当前有 3 位参与者，12:00"},
      {"多人视频通话", "通话", "08:30", "多人视频通话 · 通话", "多人视频通话，通话，08:30"},
      // Nothing known of the call: a plain "通话".
      {"", "", "10:00", "通话", "通话，10:00"},
      // A detail without a title stands alone, but is still announced as a call.
      {"", "已取消", "10:00", "已取消", "通话，已取消，10:00"},
      // Trimmed, line breaks included; a message of unknown time has none.
      {"  视频通话\n", " \t", " 07:15 \n", "视频通话", "视频通话，07:15"},
      {"语音通话", "通话结束", "", "语音通话 · 通话结束", "语音通话，通话结束"},
      {"\n", "  ", "", "通话", "通话"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + "|" + c.detail);
    const QuorvelCallPillText text = QuorvelCallPillText::make(c.title, c.detail);
    EXPECT_EQ(text.pillText, c.pill);
    EXPECT_EQ(text.accessibilityLabel(c.time), c.label);
  }
}

}  // namespace
