#include "Quorvel/Discovery/QuorvelStoryText.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <memory>

#include "Quorvel/AppShell/Theme.h"

std::string QuorvelStoryTitle(const QuorvelStory& story) {
  return story.nickname && !story.nickname->empty() ? *story.nickname : story.userId;
}

std::string QuorvelStoryTimeText(int64_t createdAt) {
  // The locale's pattern for an abbreviated date with a short time, read
  // through the theme so that the zone is the one the app shows times in.
  std::unique_ptr<icu::DateFormat> standard(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale("zh", "CN")));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(standard.get());
  if (simple == nullptr) return "";
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  std::string utf8Pattern;
  pattern.toUTF8String(utf8Pattern);
  std::unique_ptr<icu::SimpleDateFormat> formatter = Theme::makeDateFormatter(utf8Pattern);
  if (!formatter) return "";
  icu::UnicodeString text;
  formatter->format(static_cast<UDate>(createdAt), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string QuorvelStoryBodyText(const QuorvelStory& story) {
  if (story.text && !story.text->empty()) return *story.text;
  switch (story.kind()) {
    case QuorvelStoryContentType::image:
      return "图片动态";
    case QuorvelStoryContentType::video:
      return "视频动态";
    case QuorvelStoryContentType::text:
      break;
  }
  return "文字动态";
}
