/*
 * Checks how a content turns into a kind, which label and symbol each kind shows, and how kinds
 * compare and hash. The class-name tests go from the model's registered classes to the small
 * classes declared below, whose names alone decide the result. The quote test then changes one
 * message step by step, since a text's kind also depends on its quote info. The last two tests
 * need no message and work on kind values directly.
 */
#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "Quorvel/Model/QuorvelContentClasses.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelQuoteInfo.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"

namespace {

using Case = QuorvelMessageContentKind::Case;
using Kind = QuorvelMessageContentKind;

// Contents the model does not know, whose kinds come from their class names.
class QuorvelRedPacketMessageContent : public QuorvelMessageContent {};
// The name has "Voice" and not "Audio", yet the expected kind is audio. For these empty classes
// the name is the whole input, so renaming one changes what its row tests.
class QuorvelVoiceNoteMessageContent : public QuorvelMessageContent {};
// Holds two keywords at once; the expected kind is image, which pins that image is preferred to
// video.
class QuorvelImageVideoMessageContent : public QuorvelMessageContent {};
// Also holds two keywords; here file has to be preferred to audio.
class QuorvelFileAudioMessageContent : public QuorvelMessageContent {};
// Holds no keyword that names a kind, so it has to end as custom.
class QuorvelPlainMessageContent : public QuorvelMessageContent {};
// A subclass of a model class keeps the kind of its base.
class QuorvelLoudTextMessageContent : public QuorvelTextMessageContent {};

// The table is keyed by bare class name and the loop runs over the registry, so a class registered
// without a row fails at the lookup. Several classes may share a kind: both poll contents are
// poll, and the group notices are system.
TEST(QuorvelMessageContentKind, EveryRegisteredClassHasItsKind) {
  const std::map<std::string, Kind> expected = {
      {"QuorvelTextMessageContent", Case::text},
      {"QuorvelAudioMessageContent", Case::audio},
      {"QuorvelImageMessageContent", Case::image},
      {"QuorvelVideoMessageContent", Case::video},
      {"QuorvelFileMessageContent", Case::file},
      {"QuorvelStickerMessageContent", Case::sticker},
      {"QuorvelLocationMessageContent", Case::location},
      {"QuorvelCompositeMessageContent", Case::composite},
      {"QuorvelPollMessageContent", Case::poll},
      {"QuorvelPollVoteMessageContent", Case::poll},
      {"QuorvelScheduleMessageContent", Case::schedule},
      {"QuorvelCardMessageContent", Case::contact},
      {"QuorvelLinkMessageContent", Case::link},
      {"QuorvelRichNotificationMessageContent", Case::richNotification},
      {"QuorvelArticlesMessageContent", Case::articles},
      {"QuorvelStreamingTextGeneratingMessageContent", Case::streamingTextGenerating},
      {"QuorvelStreamingTextGeneratedMessageContent", Case::streamingTextGenerated},
      {"QuorvelNotDeliveredMessageContent", Case::notDelivered},
      {"QuorvelMeetingMinutesMessageContent", Case::meetingMinutes},
      {"QuorvelTranscriptionMessageContent", Case::transcription},
      {"QuorvelCallStartMessageContent", Case::call},
      {"QuorvelCallAddParticipantMessageContent", Case::system},
      {"QuorvelMultiCallOngoingMessageContent", Case::multiCallOngoing},
      {"QuorvelRecallMessageContent", Case::recalled},
      {"QuorvelDeletedMessageContent", Case::deleted},
      {"QuorvelTipNotificationContent", Case::system},
      {"QuorvelTypingMessageContent", Kind::custom("Quorvel.QuorvelTypingMessageContent")},
      {"QuorvelBusinessNotificationMessageContent",
       Kind::custom("Quorvel.QuorvelBusinessNotificationMessageContent")},
      {"QuorvelCreateGroupNotificationContent", Case::system},
      {"QuorvelDismissGroupNotificationContent", Case::system},
      {"QuorvelAddGroupMemberNotificationContent", Case::system},
      {"QuorvelTransferGroupOwnerNotificationContent", Case::system},
      {"QuorvelChangeGroupNameNotificationContent", Case::system},
      {"QuorvelChangeGroupAvatarNotificationContent", Case::system},
      {"QuorvelModifyGroupAliasNotificationContent", Case::system},
      {"QuorvelGroupMuteNotificationContent", Case::system},
      {"QuorvelGroupPrivateChatNotificationContent", Case::system},
      {"QuorvelGroupSetManagerNotificationContent", Case::system},
      {"QuorvelGroupJoinTypeNotificationContent", Case::system},
      {"QuorvelKickoffGroupMemberNotificationContent", Case::system},
      {"QuorvelQuitGroupNotificationContent", Case::system},
  };
  const auto& classes = QuorvelRegisteredContentClasses();
  // The table has 41 rows too. With the lookup below, this catches a class that is added to or
  // dropped from the registry without a change here.
  ASSERT_EQ(classes.size(), 41u);
  for (const QuorvelMessageContentClass& cls : classes) {
    SCOPED_TRACE(cls.name);
    auto it = expected.find(cls.name);
    // Has to be an ASSERT, because the last check of the loop dereferences the iterator. A miss
    // ends the whole test, so later classes are not checked in that run.
    ASSERT_NE(it, expected.end());
    auto content = cls.make();
    // The reported name is the registered name behind "Quorvel.", which is why the custom rows of
    // the table are written with that prefix.
    EXPECT_EQ(Kind::reportedClassName(*content), "Quorvel." + cls.name);
    EXPECT_EQ(Kind::ofContent(content.get()), it->second);
  }
}

// Covers contents outside the registry: a keyword in the name decides first, a subclass of a known
// model class keeps its base's kind, and what is left becomes custom with its reported name.
TEST(QuorvelMessageContentKind, MessagesWithoutClassRuleFallBackToNamesThenCustom) {
  struct Row {
    std::shared_ptr<QuorvelMessageContent> content;
    Kind kind;
  };
  const Row rows[] = {
      {std::make_shared<QuorvelRedPacketMessageContent>(), Case::redPacket},
      {std::make_shared<QuorvelVoiceNoteMessageContent>(), Case::audio},
      {std::make_shared<QuorvelImageVideoMessageContent>(), Case::image},
      {std::make_shared<QuorvelFileAudioMessageContent>(), Case::file},
      {std::make_shared<QuorvelLoudTextMessageContent>(), Case::text},
      {std::make_shared<QuorvelUnknownMessageContent>(),
       Kind::custom("Quorvel.QuorvelUnknownMessageContent")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Kind::reportedClassName(*row.content));
    QuorvelMessage message;
    message.content = row.content;
    EXPECT_EQ(Kind::of(message), row.kind);
  }
  // The anonymous namespace shows in the reported name; the keywords still
  // do not match it, so the kind carries it unchanged.
  QuorvelPlainMessageContent plain;
  // The content lives on the stack and is passed as a plain pointer, without a message around it.
  // The expected text is taken from reportedClassName, so the test does not depend on how an
  // anonymous namespace is spelled.
  const Kind custom = Kind::ofContent(&plain);
  EXPECT_EQ(custom.kind(), Case::custom);
  EXPECT_EQ(custom.customText(), Kind::reportedClassName(plain));
}

TEST(QuorvelMessageContentKind, TextIsQuoteOnlyWithQuoteInfo) {
  QuorvelMessage message;
  EXPECT_EQ(Kind::of(message), Case::text);  // no content at all

  auto text = std::make_shared<QuorvelTextMessageContent>("hi");
  message.content = text;
  EXPECT_EQ(Kind::of(message), Case::text);
  // Set through the local pointer, which shares the object with message.content. The same message
  // must now give quote, so the kind has to follow the content's present state.
  text->quoteInfo = QuorvelQuoteInfo::initWithMessageUid(5, "u2", "Bo", "hi");
  EXPECT_EQ(Kind::of(message), Case::quote);
}

// One row for each of the 28 cases. A case added to the enum is not noticed here until it gets a
// row of its own.
TEST(QuorvelMessageContentKind, TitlesAndSymbols) {
  struct Row {
    Kind kind;
    const char* title;
    const char* symbol;
  };
  const Row rows[] = {
      {Case::text, "文本消息", "text.quote"},
      {Case::image, "图片", "photo"},
      {Case::multiImage, "多图", "photo"},
      {Case::quote, "引用", "quote.bubble"},
      {Case::audio, "语音", "waveform"},
      {Case::location, "位置", "mappin.and.ellipse"},
      {Case::file, "文件", "doc.fill"},
      {Case::composite, "聊天记录", "arrowshape.turn.up.right"},
      {Case::video, "视频", "play.rectangle.fill"},
      {Case::contact, "联系人", "person.crop.square"},
      {Case::link, "链接", "link"},
      {Case::richNotification, "通知", "bell.badge.fill"},
      {Case::articles, "文章", "newspaper.fill"},
      {Case::streamingTextGenerating, "生成中", "sparkles"},
      {Case::streamingTextGenerated, "AI 回复", "sparkles"},
      {Case::notDelivered, "未送达", "exclamationmark.triangle"},
      {Case::meetingMinutes, "会议纪要", "doc.text"},
      {Case::transcription, "语音转写", "waveform.and.mic"},
      {Case::call, "通话", "phone.fill"},
      {Case::multiCallOngoing, "多人通话", "person.3.fill"},
      {Case::poll, "投票", "chart.bar.fill"},
      {Case::schedule, "日程", "calendar"},
      {Case::redPacket, "红包", "gift.fill"},
      {Case::sticker, "表情", "face.smiling"},
      {Case::system, "消息", "info.circle"},
      {Case::deleted, "消息已被删除", "nosign"},
      {Case::recalled, "消息已被撤回", "nosign"},
      {Kind::custom("Quorvel.QuorvelUnknownMessageContent"), "自定义消息", "square.stack.3d.up"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    EXPECT_EQ(row.kind.title(), row.title);
    EXPECT_EQ(row.kind.symbolName(), row.symbol);
  }
}

TEST(QuorvelMessageContentKind, CustomKindsCompareByText) {
  const std::hash<Kind> hash;
  EXPECT_EQ(Kind::custom("Quorvel.A"), Kind::custom("Quorvel.A"));
  // Equal kinds must hash equally, or the set below could keep both copies of one custom kind.
  EXPECT_EQ(hash(Kind::custom("Quorvel.A")), hash(Kind::custom("Quorvel.A")));
  // The custom text is compared with case: "A" and "a" are different kinds.
  EXPECT_NE(Kind::custom("Quorvel.A"), Kind::custom("Quorvel.a"));
  EXPECT_NE(Kind(Case::text), Kind::custom(""));
  EXPECT_NE(Kind(Case::image), Kind(Case::multiImage));

  std::unordered_set<Kind> kinds = {Case::text, Case::image, Kind::custom("Quorvel.A"),
                                    Kind::custom("Quorvel.A"), Kind::custom("Quorvel.B")};
  // Five entries go in and "Quorvel.A" is there twice, so four remain.
  EXPECT_EQ(kinds.size(), 4u);
}

}  // namespace
