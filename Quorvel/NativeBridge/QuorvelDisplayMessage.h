// One message ready for display: a plain value holding no model object.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELDISPLAYMESSAGE_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELDISPLAYMESSAGE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"
#include "Quorvel/NativeBridge/QuorvelPoll.h"
#include "Quorvel/NativeBridge/QuorvelPollParticipant.h"
#include "Quorvel/NativeBridge/QuorvelQuotePreview.h"
#include "Quorvel/NativeBridge/QuorvelSchedule.h"

struct QuorvelDisplayMessage {
  std::string id;  // "message:<local id>" or "uid:<server uid>"
  int64_t messageId = 0;
  int64_t messageUid = 0;
  std::string senderUserId;
  std::string senderDisplayName;
  std::optional<std::string> avatarURL;
  std::string text;
  int64_t sentAt = 0;
  bool isOutgoing = false;
  int64_t status = 0;  // 2: send failed
  bool isDelivered = false;
  bool isRead = false;
  QuorvelMessageContentKind contentKind;
  std::string contentTitle;
  std::string contentSubtitle;
  std::optional<std::string> contactUserId;
  std::optional<std::string> contactAvatarURL;
  std::optional<std::string> previewBadgeText;
  std::optional<std::string> previewThumbnailData;
  std::optional<std::string> mediaFilePath;
  std::optional<std::string> remoteMediaURL;
  std::optional<std::string> previewThumbnailURL;
  std::optional<std::string> linkURL;
  std::optional<QuorvelQuotePreview> quote;
  std::optional<QuorvelPoll> poll;
  std::vector<int64_t> pollVoteCounts;
  std::set<int64_t> pollVotedOptionIndexes;
  std::vector<std::vector<QuorvelPollParticipant>> pollParticipantsByOption;
  std::optional<QuorvelSchedule> schedule;
  int64_t mentionType = 0;
  std::vector<std::string> mentionedUserIds;
  std::map<std::string, std::string> mentionedUserDisplayNames;

  bool operator==(const QuorvelDisplayMessage&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELDISPLAYMESSAGE_H_
