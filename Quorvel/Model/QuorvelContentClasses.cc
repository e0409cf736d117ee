/*
 * Builds the one list that ties the content classes to the IM service. A caller walks it and hands
 * each entry to registerMessageContent, as the composite tests do in SetUp; after that, received
 * payloads can be turned back into the matching class. A new content class needs both its include
 * and its entry here. Without the entry the code still compiles, but callers that rely on this
 * list do not register the class, and its payloads are then decoded as unknown content.
 */
#include "Quorvel/Model/QuorvelContentClasses.h"

#include "Quorvel/Model/QuorvelArticlesMessageContent.h"
#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelBusinessNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"
#include "Quorvel/Model/QuorvelDeletedMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelMeetingMinutesMessageContent.h"
#include "Quorvel/Model/QuorvelNotDeliveredMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelStickerMessageContent.h"
#include "Quorvel/Model/QuorvelStreamingTextMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "Quorvel/Model/QuorvelTranscriptionMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "Quorvel/Model/QuorvelVideoMessageContent.h"

// Passes the class both as the template argument and, through #T, as text, so the two cannot drift
// apart: QUORVEL_CONTENT_CLASS(QuorvelTextMessageContent) passes the string
// "QuorvelTextMessageContent". The string is the argument as spelled, so renaming a class changes
// it, and an alias would pass the alias's name.
#define QUORVEL_CONTENT_CLASS(T) QuorvelMessageContentClass::of<T>(#T)

// QuorvelUnknownMessageContent is not in the list, as it stands for the types that no entry
// claims. Callers get a reference to the shared vector, not a copy, and may keep it while the
// program runs.
const std::vector<QuorvelMessageContentClass>& QuorvelRegisteredContentClasses() {
  // Built on the first call, and by one thread only even if several arrive together. Being local
  // to the function, it is ready for a caller that runs during static initialisation, which a
  // namespace-scope vector in this file might not be.
  static const std::vector<QuorvelMessageContentClass> classes = {
      QUORVEL_CONTENT_CLASS(QuorvelTextMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelAudioMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelImageMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelVideoMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelFileMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelStickerMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelLocationMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelCompositeMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelPollMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelPollVoteMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelScheduleMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelCardMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelLinkMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelRichNotificationMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelArticlesMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelStreamingTextGeneratingMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelStreamingTextGeneratedMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelNotDeliveredMessageContent),
      QUORVEL_CONTENT_CLASS(QuorvelMeetingMinutesMessageContent),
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
