// One message ready for display: a plain value built from a model message,
// with an identity text that lets two renderings of a list be compared row by
// row.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELDISPLAYMESSAGE_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELDISPLAYMESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelPoll.h"
#include "Quorvel/Model/QuorvelSchedule.h"
#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"
#include "Quorvel/NativeBridge/QuorvelPollParticipant.h"
#include "Quorvel/NativeBridge/QuorvelQuotePreview.h"

struct QuorvelDisplayMessage {
  // "message:<local id>" for a stored message, else "uid:<server uid>". A
  // message with neither (a chatroom send still unanswered, a send that failed
  // before it was stored) would share "uid:0" with every other such message,
  // and two of them may carry the same words in the same second; it gets
  // "local:" and the serial of its message object, which every conversion of
  // that message finds again.
  static std::string identity(int64_t messageId, int64_t messageUid, uint64_t localSerial);

  std::string id;
  int64_t messageId = 0;   // 0 or less: never stored
  int64_t messageUid = 0;  // 0 while not yet sent
  std::string senderUserId;
  std::string senderDisplayName;
  std::optional<std::string> avatarURL;
  std::string text;  // one-line digest, empty when none
  int64_t sentAt = 0;
  bool isOutgoing = false;
  int64_t status = 0;
  bool isDelivered = false;
  bool isRead = false;
  QuorvelMessageContentKind contentKind;
  std::string contentTitle;
  std::string contentSubtitle;
  std::optional<std::string> contactUserId;
  std::optional<std::string> contactAvatarURL;
  std::optional<std::string> previewBadgeText;
  std::optional<std::string> previewThumbnailData;  // JPEG bytes
  std::optional<std::string> mediaFilePath;
  std::optional<std::string> remoteMediaURL;
  std::optional<std::string> previewThumbnailURL;
  std::optional<std::string> linkURL;
  std::optional<QuorvelQuotePreview> quote;
  std::optional<QuorvelPoll> poll;
  std::vector<int64_t> pollVoteCounts;       // by option index
  std::set<int64_t> pollVotedOptionIndexes;  // the current user's choices
  std::vector<std::vector<QuorvelPollParticipant>> pollParticipantsByOption;
  std::optional<QuorvelSchedule> schedule;
  int64_t mentionType = 0;
  std::vector<std::string> mentionedUserIds;  // in the message's order
  std::map<std::string, std::string> mentionedUserDisplayNames;

  bool operator==(const QuorvelDisplayMessage& other) const = default;
};

template <>
struct std::hash<QuorvelDisplayMessage> {
  std::size_t operator()(const QuorvelDisplayMessage& message) const;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELDISPLAYMESSAGE_H_
