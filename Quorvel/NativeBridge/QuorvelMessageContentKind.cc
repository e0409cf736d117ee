/*
 * Sorts a message content into a kind and gives that kind a title and a symbol for display.
 * ofContent() first tests the C++ class of the content, then looks for keywords in its class name,
 * and at last falls back to a custom kind that keeps the name. title() and symbolName() read a
 * table indexed by the enum value, with separate constants for custom. The enum order, the table
 * and the order of the rules therefore have to be kept in step.
 */
#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

#include "Quorvel/Model/QuorvelArticlesMessageContent.h"
#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"
#include "Quorvel/Model/QuorvelDeletedMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelMeetingMinutesMessageContent.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelNotDeliveredMessageContent.h"
#include "Quorvel/Model/QuorvelNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelStickerMessageContent.h"
#include "Quorvel/Model/QuorvelStreamingTextMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "Quorvel/Model/QuorvelTranscriptionMessageContent.h"
#include "Quorvel/Model/QuorvelVideoMessageContent.h"

namespace {

using Case = QuorvelMessageContentKind::Case;

// One table row. The pointers refer to string literals, so nothing has to be freed.
struct Label {
  const char* title;
  const char* symbol;
};

// Indexed by the position of the fixed case.
constexpr std::array<Label, 27> kLabels = {{
    {"文本消息", "text.quote"},
    {"图片", "photo"},
    {"多图", "photo"},
    {"引用", "quote.bubble"},
    {"语音", "waveform"},
    {"位置", "mappin.and.ellipse"},
    {"文件", "doc.fill"},
    {"聊天记录", "arrowshape.turn.up.right"},
    {"视频", "play.rectangle.fill"},
    {"联系人", "person.crop.square"},
    {"链接", "link"},
    {"通知", "bell.badge.fill"},
    {"文章", "newspaper.fill"},
    {"生成中", "sparkles"},
    {"AI 回复", "sparkles"},
    {"未送达", "exclamationmark.triangle"},
    {"会议纪要", "doc.text"},
    {"语音转写", "waveform.and.mic"},
    {"通话", "phone.fill"},
    {"多人通话", "person.3.fill"},
    {"投票", "chart.bar.fill"},
    {"日程", "calendar"},
    {"红包", "gift.fill"},
    {"表情", "face.smiling"},
    {"消息", "info.circle"},
    {"消息已被删除", "nosign"},
    {"消息已被撤回", "nosign"},
}};
// Holds while custom is numbered 27, right after the fixed cases 0 to 26. It checks neither the
// order of the rows nor that all are filled, so a new case needs its row at the same position as
// in the enum.
static_assert(kLabels.size() == static_cast<size_t>(Case::custom));

// Kept apart from the table, since index 27 is one past its last row.
constexpr char kCustomSymbol[] = "square.stack.3d.up";
constexpr char kCustomTitle[] = "自定义消息";

// A cast of a pointer gives null on a mismatch instead of throwing, and it accepts derived
// classes. As a function template it has one address per class, which the rule table stores.
template <class T>
bool is(const QuorvelMessageContent* content) {
  return dynamic_cast<const T*>(content) != nullptr;
}

// The class rules, tested in order; derived classes match their bases.
std::optional<Case> kindOfClass(const QuorvelMessageContent* content) {
  // The first match wins, so a derived class with a kind of its own must stand before its base.
  // The array size has to match the number of rules: a spare entry would hold a null function
  // pointer, which the loop would call.
  static const std::array<std::pair<bool (*)(const QuorvelMessageContent*), Case>, 19> rules = {{
      {&is<QuorvelCompositeMessageContent>, Case::composite},
      {&is<QuorvelPollMessageContent>, Case::poll},
      {&is<QuorvelScheduleMessageContent>, Case::schedule},
      {&is<QuorvelCardMessageContent>, Case::contact},
      {&is<QuorvelLinkMessageContent>, Case::link},
      {&is<QuorvelRichNotificationMessageContent>, Case::richNotification},
      {&is<QuorvelArticlesMessageContent>, Case::articles},
      {&is<QuorvelStreamingTextGeneratingMessageContent>, Case::streamingTextGenerating},
      {&is<QuorvelStreamingTextGeneratedMessageContent>, Case::streamingTextGenerated},
      {&is<QuorvelNotDeliveredMessageContent>, Case::notDelivered},
      {&is<QuorvelMeetingMinutesMessageContent>, Case::meetingMinutes},
      {&is<QuorvelTranscriptionMessageContent>, Case::transcription},
      {&is<QuorvelImageMessageContent>, Case::image},
      {&is<QuorvelVideoMessageContent>, Case::video},
      {&is<QuorvelFileMessageContent>, Case::file},
      {&is<QuorvelLocationMessageContent>, Case::location},
      {&is<QuorvelCallStartMessageContent>, Case::call},
      {&is<QuorvelMultiCallOngoingMessageContent>, Case::multiCallOngoing},
      {&is<QuorvelStickerMessageContent>, Case::sticker},
  }};
  for (const auto& [matches, kind] : rules) {
    if (matches(content)) return kind;
  }
  // Text stays out of the table because its kind depends on the object: with quoteInfo set it is a
  // quote, otherwise plain text. A text subclass listed in the table has already returned by now.
  if (auto text = dynamic_cast<const QuorvelTextMessageContent*>(content)) {
    return text->quoteInfo ? Case::quote : Case::text;
  }
  // Deleted and recalled notices are notifications too; they are tested first
  // so that they keep kinds of their own.
  if (is<QuorvelDeletedMessageContent>(content)) return Case::deleted;
  if (is<QuorvelRecallMessageContent>(content)) return Case::recalled;
  // Whatever other notifications remain share one kind.
  if (is<QuorvelTipNotificationContent>(content) ||
      is<QuorvelNotificationMessageContent>(content)) {
    return Case::system;
  }
  // No known class matched; ofContent() goes on with the name.
  return std::nullopt;
}

// Guesses the kind from a word anywhere in the name, ignoring case. Rows are tried from the top,
// so "Quorvel.VideoCall" is a video, not a call. Every name passed in starts with "Quorvel.", so a
// keyword found in that prefix would match all of them.
std::optional<Case> kindOfName(const std::string& className) {
  std::string lower = className;
  // Works on a copy, so a custom kind keeps the original spelling. The unsigned char matters:
  // std::tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct Keywords {
    // Rows with fewer than three words are padded with null pointers, which the loop below skips.
    std::array<const char*, 3> words;
    Case kind;
  };
  static const std::array<Keywords, 11> rows = {{
      {{"image"}, Case::image},
      {{"video"}, Case::video},
      {{"file"}, Case::file},
      {{"location"}, Case::location},
      {{"sound", "voice", "audio"}, Case::audio},
      {{"call"}, Case::call},
      {{"contact"}, Case::contact},
      {{"poll", "vote"}, Case::poll},
      {{"schedule", "calendar"}, Case::schedule},
      {{"red", "packet", "money"}, Case::redPacket},
      {{"quote"}, Case::quote},
  }};
  for (const Keywords& row : rows) {
    for (const char* word : row.words) {
      if (word && lower.find(word) != std::string::npos) return row.kind;
    }
  }
  return std::nullopt;
}

}  // namespace

// Also serves as the conversion that lets ofContent() return a bare Case.
QuorvelMessageContentKind::QuorvelMessageContentKind(Case plain) : case_(plain) {}

// The way to make a custom kind together with its class name; customText() gives that name to the
// hash below.
QuorvelMessageContentKind QuorvelMessageContentKind::custom(std::string className) {
  QuorvelMessageContentKind kind(Case::custom);
  kind.text_ = std::move(className);
  return kind;
}

// Borrows the content for the length of the call; a message without content is handled in
// ofContent().
QuorvelMessageContentKind QuorvelMessageContentKind::of(const QuorvelMessage& message) {
  return ofContent(message.content.get());
}

QuorvelMessageContentKind QuorvelMessageContentKind::ofContent(
    const QuorvelMessageContent* content) {
  // Must come first, since reportedClassName() takes a reference and cannot be given a null.
  if (!content) return Case::text;
  // The class goes before the name because names mislead: "QuorvelRecallMessageContent" contains
  // "call" and would be shown as a phone call if the name were asked first.
  if (auto kind = kindOfClass(content)) return *kind;
  std::string name = reportedClassName(*content);
  if (auto kind = kindOfName(name)) return *kind;
  // The name is moved only now, after kindOfName() has read it.
  return custom(std::move(name));
}

std::string QuorvelMessageContentKind::reportedClassName(const QuorvelMessageContent& content) {
  // Through a reference to a polymorphic class, typeid gives the class of the actual object, not
  // of the parameter.
  const char* mangled = typeid(content).name();
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, or null on failure, so the owner releases it with
  // std::free instead of delete.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  // If demangling fails the raw name is used, so there is a name in any case. It is copied into a
  // string before the buffer is freed.
  const std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
  // A global class Foo is reported as "Quorvel.Foo"; the prefix is added to whatever name was
  // found.
  return "Quorvel." + name;
}

std::string QuorvelMessageContentKind::title() const {
  // Its text is a class name: a person is shown what the kind is.
  if (case_ == Case::custom) return kCustomTitle;
  // Custom has returned above, so the index lies between 0 and 26.
  return kLabels[static_cast<size_t>(case_)].title;
}

// Uses the same index as title(), so a row's text and symbol belong together. Several kinds may
// share a symbol, as image and composite do.
std::string QuorvelMessageContentKind::symbolName() const {
  if (case_ == Case::custom) return kCustomSymbol;
  return kLabels[static_cast<size_t>(case_)].symbol;
}

std::size_t std::hash<QuorvelMessageContentKind>::operator()(
    const QuorvelMessageContentKind& kind) const {
  // For a fixed kind the case number says everything, so it is the whole hash.
  std::size_t seed = std::hash<size_t>{}(static_cast<size_t>(kind.kind()));
  if (kind.kind() == QuorvelMessageContentKind::Case::custom) {
    // Mixes in the class name, so that custom kinds of different classes tend to land apart. Equal
    // kinds have the same case and name and so hash alike, which unordered containers rely on.
    seed ^= std::hash<std::string>{}(kind.customText()) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
            (seed >> 2);
  }
  return seed;
}
