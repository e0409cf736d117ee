#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"

#include <cinttypes>
#include <cstdio>

#include "Quorvel/NativeBridge/QuorvelRecordHash.h"

namespace {

// FNV-1a: the same bytes give the same value in every process and build,
// which std::hash does not promise.
uint64_t stableDigest(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace

std::string QuorvelDisplayMessage::identity(int64_t messageId, int64_t messageUid,
                                            const std::string& conversationKey,
                                            const std::string& senderUserId, int64_t sentAt,
                                            bool isOutgoing, const std::string& text) {
  if (messageId >= 1) return "message:" + std::to_string(messageId);
  if (messageUid != 0) return "uid:" + std::to_string(messageUid);
  // Each part is length-prefixed so that no two different messages run
  // together into the same bytes.
  std::string parts;
  for (const std::string& part : {conversationKey, senderUserId, std::to_string(sentAt),
                                  std::string(isOutgoing ? "0" : "1"), text}) {
    parts += std::to_string(part.size()) + ":" + part;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, stableDigest(parts));
  return std::string("local:") + hex;
}

std::size_t std::hash<QuorvelDisplayMessage>::operator()(const QuorvelDisplayMessage& m) const {
  return quorvel_hash::fields(
      m.id, m.messageId, m.messageUid, m.senderUserId, m.senderDisplayName, m.avatarURL, m.text,
      m.sentAt, m.isOutgoing, m.status, m.isDelivered, m.isRead, m.contentKind, m.contentTitle,
      m.contentSubtitle, m.contactUserId, m.contactAvatarURL, m.previewBadgeText,
      m.previewThumbnailData, m.mediaFilePath, m.remoteMediaURL, m.previewThumbnailURL, m.linkURL,
      m.quote, m.poll, m.pollVoteCounts, m.pollVotedOptionIndexes, m.pollParticipantsByOption,
      m.schedule, m.mentionType, m.mentionedUserIds, m.mentionedUserDisplayNames);
}
