/*
 * Pins the exact title and subtitle for contents with full, partial and missing fields. The first
 * two tests are tables: With() builds a message around one content, and Check() derives its kind
 * and compares both lines. The last test skips that derivation and passes kinds that do not fit
 * the content, to reach the fixed texts. The expected strings are literals, so any change of
 * wording in the texts has to be made here too.
 */
#include "Quorvel/NativeBridge/QuorvelMessageContentTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelArticlesMessageContent.h"
#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"

namespace {

using MessageContentTextsKind = QuorvelMessageContentKind::Case;

// Without a fill function the content keeps its default fields, which is how the "bare" and
// "empty" rows are made. T must be default-constructible and convertible to the message's content
// type.
template <typename T>
std::shared_ptr<QuorvelMessage> With(std::function<void(T&)> fill = nullptr) {
  auto content = std::make_shared<T>();
  if (fill) fill(*content);
  auto m = std::make_shared<QuorvelMessage>();
  m->content = content;
  return m;
}

struct TextCase {
  // Printed by SCOPED_TRACE, so a failure names its row.
  const char* what;
  std::shared_ptr<QuorvelMessage> message;
  std::string title;
  std::string subtitle;
};

// Takes the kind from the message instead of from the row, so a wrong mapping from class to kind
// fails here as well. No quote preview is passed, so quote texts are outside these tables.
void Check(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QuorvelMessageContentKind kind = QuorvelMessageContentKind::of(*c.message);
    EXPECT_EQ(QuorvelMessageContentTexts::title(*c.message, kind, std::nullopt), c.title);
    EXPECT_EQ(QuorvelMessageContentTexts::subtitle(*c.message, kind, std::nullopt), c.subtitle);
  }
}

// Covers lines computed from numbers: sizes on both sides of a unit change, seconds and counts.
// Each counted kind also has a row with nothing to count, which must fall back to words.
TEST(MessageContentTexts, FilesAudioAndCounts) {
  using File = QuorvelFileMessageContent;
  using Audio = QuorvelAudioMessageContent;
  Check({
      {"1536 bytes", With<File>([](File& f) { f.size = 1536; }), "文件", "1.5 KB"},
      {"one MiB", With<File>([](File& f) { f.size = 1048576; }), "文件", "1.0 MB"},
      {"just under one MiB", With<File>([](File& f) { f.size = 1048575; }), "文件", "1024.0 KB"},
      {"named, empty", With<File>([](File& f) { f.name = "a.pdf"; }), "a.pdf", "文件"},
      {"an empty name is none", With<File>([](File& f) { f.name = ""; }), "文件", "文件"},
      {"12 s voice", With<Audio>([](Audio& a) { a.duration = 12; }), "语音消息", "12 秒"},
      {"voice without duration", With<Audio>(), "语音消息", "[语音]"},
      {"articles with two more",
       With<QuorvelArticlesMessageContent>([](QuorvelArticlesMessageContent& a) {
         // The top article is optional and has to be created before its fields can be set.
         a.topArticle.emplace();
         a.topArticle->title = "Top";
         a.topArticle->digest = "Top digest";
         // Two default sub-articles are enough, because only their number is read; with the top
         // article the line says 3.
         a.subArticles.resize(2);
       }),
       "Top", "包含 3 篇文章"},
      {"one article", With<QuorvelArticlesMessageContent>([](QuorvelArticlesMessageContent& a) {
         a.topArticle.emplace();
         // The title stays unset, so the title line falls back to the label while the subtitle
         // still finds the digest.
         a.topArticle->digest = "Only digest";
       }),
       "文章", "Only digest"},
      {"composite of two",
       With<QuorvelCompositeMessageContent>([](QuorvelCompositeMessageContent& c) {
         c.title = "Our chat";
         c.messages.resize(2);
       }),
       "Our chat", "包含 2 条消息"},
      {"empty composite", With<QuorvelCompositeMessageContent>(), "聊天记录", "聊天记录"},
      {"group call of three",
       With<QuorvelMultiCallOngoingMessageContent>([](QuorvelMultiCallOngoingMessageContent& c) {
         c.audioOnly = true;
         c.participantUserIds = {"a", "b", "c"};
       }),
       "多人语音通话", "当前有 3 位参与者"},
      {"group call, nobody", With<QuorvelMultiCallOngoingMessageContent>(), "多人视频通话",
       "多人通话进行中"},
  });
}

// Rows that set several fields show which one is preferred; bare rows show the label left when
// none is set.
TEST(MessageContentTexts, FirstPresentFieldAndFixedTexts) {
  using Card = QuorvelCardMessageContent;
  using Link = QuorvelLinkMessageContent;
  using Call = QuorvelCallStartMessageContent;
  using Rich = QuorvelRichNotificationMessageContent;
  Check({
      {"card by display name", With<Card>([](Card& c) {
         // All three names are set: the title must take the first, while the subtitle reads the
         // target id alone.
         c.displayName = "Dan D";
         c.name = "dan";
         c.targetId = "u5";
       }),
       "Dan D", "u5"},
      {"card by target", With<Card>([](Card& c) { c.targetId = "u5"; }), "u5", "u5"},
      {"bare card", With<Card>(), "联系人", "联系人名片"},
      {"link with an empty title", With<Link>([](Link& l) {
         // Present but empty, so it must win over the url in the title; the subtitle has no digest
         // and does take the url.
         l.title = "";
         l.url = "https://example.test";
       }),
       "", "https://example.test"},
      {"bare link", With<Link>(), "链接", "链接内容"},
      {"audio call ended", With<Call>([](Call& c) {
         c.audioOnly = true;
         // An end later than the connection means the call is over. The video row sets only the
         // connection time and must read as going on.
         c.connectTime = 10;
         c.endTime = 20;
       }),
       "语音通话", "通话结束"},
      {"video call going", With<Call>([](Call& c) { c.connectTime = 10; }), "视频通话", "通话中"},
      {"notice by remark", With<Rich>([](Rich& r) { r.remark = "note"; }), "通知", "note"},
      {"place without title",
       With<QuorvelLocationMessageContent>([](QuorvelLocationMessageContent& l) { l.title = ""; }),
       "位置消息", "位置信息"},
      {"schedule", With<QuorvelScheduleMessageContent>([](QuorvelScheduleMessageContent& s) {
         s.schedule = QuorvelSchedule{"s1", "Standup", 1000, std::nullopt, "Room 4", ""};
       }),
       "Standup", "Room 4"},
      {"schedule without one", With<QuorvelScheduleMessageContent>(), "日程", "日程安排"},
  });
}

// Kinds are passed in directly, because deriving them from this message would give text. The casts
// then fail, and the rows must show fixed texts or, where the digest is used, "words".
TEST(MessageContentTexts, AKindReachedByAnotherClassGetsTheFixedText) {
  // A text content handed in under kinds whose fields it does not have.
  auto text =
      With<QuorvelTextMessageContent>([](QuorvelTextMessageContent& t) { t.text = "words"; });
  struct Row {
    MessageContentTextsKind kind;
    std::string title, subtitle;
  };
  const std::vector<Row> rows = {
      {MessageContentTextsKind::file, "文件", "文件"},
      {MessageContentTextsKind::contact, "联系人", "联系人名片"},
      {MessageContentTextsKind::call, "视频通话", "通话"},
      {MessageContentTextsKind::audio, "语音消息", "words"},  // the digest is every content's own
      {MessageContentTextsKind::system, "words", "words"},
      {MessageContentTextsKind::redPacket, "红包", "红包消息"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(QuorvelMessageContentKind(r.kind).title());
    // r.kind is a bare enum value that converts to a kind at the call.
    EXPECT_EQ(QuorvelMessageContentTexts::title(*text, r.kind, std::nullopt), r.title);
    EXPECT_EQ(QuorvelMessageContentTexts::subtitle(*text, r.kind, std::nullopt), r.subtitle);
  }
  const auto custom = QuorvelMessageContentKind::custom("Quorvel.SomethingNew");
  // A class name is nothing to show a person.
  EXPECT_EQ(QuorvelMessageContentTexts::title(*text, custom, std::nullopt), "自定义消息");
  // Without content there is no digest either, so the subtitle has to reach its last fallback.
  QuorvelMessage bare;
  EXPECT_EQ(QuorvelMessageContentTexts::subtitle(bare, custom, std::nullopt), "自定义消息");
  // The quote kind with no preview given, the one case here where both quote lines use their fixed
  // texts.
  EXPECT_EQ(QuorvelMessageContentTexts::title(bare, MessageContentTextsKind::quote, std::nullopt),
            "引用消息");
  EXPECT_EQ(
      QuorvelMessageContentTexts::subtitle(bare, MessageContentTextsKind::quote, std::nullopt),
      "引用内容");
}

}  // namespace
