#include "Quorvel/Model/QuorvelContentClasses.h"

#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelDeletedMessageContent.h"
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"
#include "Quorvel/Model/QuorvelNotDeliveredMessageContent.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"
#include "Quorvel/Model/QuorvelStreamingTextMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "Quorvel/Model/QuorvelTranscriptionMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"

#define QUORVEL_CONTENT_CLASS(T) QuorvelMessageContentClass::of<T>(#T)

const std::vector<QuorvelMessageContentClass>& QuorvelRegisteredContentClasses() {
  static const std::vector<QuorvelMessageContentClass> classes = {
      QUORVEL_CONTENT_CLASS(QuorvelTextMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelStreamingTextGeneratingMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelStreamingTextGeneratedMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelNotDeliveredMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelTranscriptionMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelCallStartMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelCallAddParticipantMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelMultiCallOngoingMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelRecallMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelDeletedMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelTipNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelTypingMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelBusinessNotificationMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelCreateGroupNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelDismissGroupNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelAddGroupMemberNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelTransferGroupOwnerNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelChangeGroupNameNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelChangeGroupAvatarNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelModifyGroupAliasNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelGroupMuteNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelGroupPrivateChatNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelGroupSetManagerNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelGroupJoinTypeNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelKickoffGroupMemberNotificationContent),
      QUORVEL_CONTENT_CLASS(QuorvelQuitGroupNotificationContent),
  };
  return classes;
}
