// The kind of a displayed message's content, as the screens draw and group
// it: 27 plain kinds and a custom kind that carries the content's class name.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTKIND_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTKIND_H_

#include <string>

struct QuorvelMessageContentKind {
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

  Case kind = Case::text;
  std::string customClassName;  // custom only

  static QuorvelMessageContentKind plain(Case kind) { return {kind, {}}; }
  static QuorvelMessageContentKind custom(std::string className) {
    return {Case::custom, std::move(className)};
  }

  // Same case; custom kinds also the same text.
  bool operator==(const QuorvelMessageContentKind& other) const {
    return kind == other.kind && (kind != Case::custom || customClassName == other.customClassName);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTKIND_H_
