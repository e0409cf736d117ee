/*
 * Makes the text that identifies a message row and the hash of a whole message. The identity rests
 * on three numbers, so an edited message keeps its id while its equality and its hash follow the
 * content.
 */
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"

#include "Quorvel/Model/QuorvelRecordHash.h"

std::string QuorvelDisplayMessage::identity(int64_t messageId, int64_t messageUid,
                                            uint64_t localSerial) {
  // Zero and negative ids fall through: (-1, 123, 5) gives "uid:123".
  if (messageId >= 1) return "message:" + std::to_string(messageId);
  // Here 0 alone means absent; -5 is a valid uid and gives "uid:-5".
  if (messageUid != 0) return "uid:" + std::to_string(messageUid);
  return "local:" + std::to_string(localSerial);
}

std::size_t std::hash<QuorvelDisplayMessage>::operator()(const QuorvelDisplayMessage& m) const {
  // Names each field of the struct; one added there must be added here too.
  return quorvel_hash::fields(
      m.id, m.messageId, m.messageUid, m.senderUserId, m.senderDisplayName, m.avatarURL, m.text,
      m.sentAt, m.isOutgoing, m.status, m.isDelivered, m.isRead, m.contentKind, m.contentTitle,
      m.contentSubtitle, m.contactUserId, m.contactAvatarURL, m.previewBadgeText,
      m.previewThumbnailData, m.mediaFilePath, m.remoteMediaURL, m.previewThumbnailURL, m.linkURL,
      m.quote, m.poll, m.pollVoteCounts, m.pollVotedOptionIndexes, m.pollParticipantsByOption,
      m.schedule, m.mentionType, m.mentionedUserIds, m.mentionedUserDisplayNames);
}
