// What the screens know of a message's content: one of 27 fixed kinds, or a
// custom kind carrying the name of a content class no fixed kind covers. Each
// kind has a short label for the user and the name of the symbol drawn for it.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTKIND_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTKIND_H_

#include <cstddef>
#include <string>

class QuorvelMessage;
class QuorvelMessageContent;

class QuorvelMessageContentKind {
 public:
  // The fixed kinds in declaration order; `custom` comes after all of them.
  enum class Case {
    text,
    image,
    multiImage,
    quote,
    audio,
    location,
    file,
    composite,
    video,
    contact,
    link,
    richNotification,
    articles,
    streamingTextGenerating,
    streamingTextGenerated,
    notDelivered,
    meetingMinutes,
    transcription,
    call,
    multiCallOngoing,
    poll,
    schedule,
    redPacket,
    sticker,
    system,
    deleted,
    recalled,
    custom,
  };

  QuorvelMessageContentKind(Case plain = Case::text);  // NOLINT: a plain case is a kind
  static QuorvelMessageContentKind custom(std::string className);

  // The kind of |message|'s content: the class rules first, then keywords of
  // the content's class name, else custom with that name.
  static QuorvelMessageContentKind of(const QuorvelMessage& message);
  static QuorvelMessageContentKind ofContent(const QuorvelMessageContent* content);
  // The module-qualified name of |content|'s dynamic class
  // ("Quorvel.QuorvelAudioMessageContent").
  static std::string reportedClassName(const QuorvelMessageContent& content);

  Case kind() const { return case_; }
  // The carried class name of a custom kind; empty for the fixed kinds.
  const std::string& customText() const { return text_; }

  std::string title() const;
  std::string symbolName() const;

  bool operator==(const QuorvelMessageContentKind& other) const = default;

 private:
  Case case_;
  std::string text_;
};

template <>
struct std::hash<QuorvelMessageContentKind> {
  std::size_t operator()(const QuorvelMessageContentKind& kind) const;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTKIND_H_
