// For the conversion tests: one content of every registered class with its
// own fields filled, so that a field a conversion loses shows up when the
// content is encoded again.
#ifndef LEGACYIM_SERVICE_QUORVELCONTENTSAMPLES_TEST_H_
#define LEGACYIM_SERVICE_QUORVELCONTENTSAMPLES_TEST_H_

#include <memory>
#include <string>
#include <vector>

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
#include "Quorvel/Model/QuorvelMessage.h"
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

namespace quorvel_samples {

// Needs a T that can be built without arguments and has an extra member. Callers outside the group
// notices pass a different extra for each class, so an extra that ended up on the wrong content
// can be told apart.
template <class T>
std::shared_ptr<T> Make(const std::string& extra) {
  auto c = std::make_shared<T>();
  c->extra = extra;
  return c;
}

// For notices that have both groupId and operatorUserId. They share one extra, so these samples
// are told apart by their class and their own fields.
template <class T>
std::shared_ptr<T> GroupNotice(std::string op = "u1") {
  auto c = Make<T>("group-extra");
  c->groupId = "g1";
  c->operatorUserId = std::move(op);
  return c;
}

// One filled content of each class the app layer registers.
inline std::vector<std::shared_ptr<QuorvelMessageContent>> FilledContents() {
  // Filled in the order of the registration test's content type table. The store test walks this
  // list and not the registry, so a newly registered class is covered there only once it has an
  // entry here.
  std::vector<std::shared_ptr<QuorvelMessageContent>> out;

  auto text = Make<QuorvelTextMessageContent>("t-extra");
  text->text = "hello @b @a";
  text->mentionType = QuorvelMentionType::users;
  // The ids are out of alphabetical order and c does not occur in the text, so a list that was
  // sorted or rebuilt from the text on loading would not match.
  text->mentionedUserIds = {"b", "a", "c"};
  text->quoteInfo = QuorvelQuoteInfo::initWithMessageUid(77, "u9", "Nine", "quoted");
  out.push_back(text);

  // Audio, image and video carry both a remote URL and a local path; the file and sticker samples
  // set only the URL and so cover a media content without a local path.
  auto audio = Make<QuorvelAudioMessageContent>("a-extra");
  audio->duration = 7;
  audio->remoteUrl = "https://media.test/a.amr";
  audio->setLocalPath("/var/quorvel/a.amr");
  out.push_back(audio);

  auto image = Make<QuorvelImageMessageContent>("i-extra");
  // Width and height differ, here and in the sticker, so that swapping them changes the encoded
  // result.
  image->size = {640, 480};
  image->thumbParameter = "?imageView2/2/w/200";
  image->remoteUrl = "https://media.test/i.jpg";
  image->setLocalPath("/var/quorvel/i.jpg");
  out.push_back(image);

  auto video = Make<QuorvelVideoMessageContent>("v-extra");
  video->remoteUrl = "https://media.test/v.mp4";
  video->setLocalPath("/var/quorvel/v.mp4");
  out.push_back(video);

  auto file = Make<QuorvelFileMessageContent>("f-extra");
  file->name = "report.pdf";
  file->size = 123456;
  file->remoteUrl = "https://media.test/report.pdf";
  out.push_back(file);

  auto sticker = Make<QuorvelStickerMessageContent>("s-extra");
  sticker->size = {120, 80};
  sticker->remoteUrl = "https://media.test/s.gif";
  out.push_back(sticker);

  auto location = Make<QuorvelLocationMessageContent>("l-extra");
  // Both numbers are exact in binary (31.25 is 125/4, 121.5 is 243/2), so any difference after a
  // round trip comes from the conversion and not from the literals.
  location->coordinate = QuorvelCoordinate{31.25, 121.5};
  // Text outside ASCII: each of these characters takes three bytes in UTF-8, so cutting or
  // escaping by single bytes would show.
  location->title = "外滩";
  out.push_back(location);

  // A whole message nested in a content, with its own conversation, sender, uid, time and content,
  // so encoding the composite has to go one level further down. It is built first because the
  // composite takes a shared pointer to it.
  auto embedded = std::make_shared<QuorvelMessage>();
  embedded->conversation = QuorvelConversation::initWithConversationType(1, "g1", 0);
  embedded->fromUser = "u3";
  embedded->messageUid = 991;
  embedded->serverTime = 1700000000000;
  embedded->content = std::make_shared<QuorvelTextMessageContent>("inner");
  auto composite = Make<QuorvelCompositeMessageContent>("c-extra");
  composite->title = "聊天记录";
  composite->messages = {embedded};
  out.push_back(composite);

  auto poll = Make<QuorvelPollMessageContent>("p-extra");
  poll->pollId = "poll-1";
  poll->question = "Lunch?";
  poll->options = {"noodles", "rice"};
  poll->allowsMultipleSelection = true;
  out.push_back(poll);

  auto vote = Make<QuorvelPollVoteMessageContent>("pv-extra");
  vote->pollId = "poll-1";
  // Descending, and with a 0 in it: sorting the indexes on loading, or dropping a zero as if it
  // were unset, would change the vote.
  vote->selectedOptionIndexes = {1, 0};
  out.push_back(vote);

  auto schedule = Make<QuorvelScheduleMessageContent>("sc-extra");
  // Initialised by position, so the values follow the member order of QuorvelSchedule. Four of
  // them are strings, and a reordering among members of one type would still compile while moving
  // values to other fields.
  schedule->schedule =
      QuorvelSchedule{"s-1", "Review", 1700000000, 1700003600, "Room 2", "bring notes"};
  out.push_back(schedule);

  auto card = Make<QuorvelCardMessageContent>("cd-extra");
  card->cardType = 0;
  card->targetId = "u5";
  // Differs from displayName only in its first letter, enough to show a swap of the two.
  card->name = "five";
  card->displayName = "Five";
  card->avatar = "https://media.test/5.png";
  out.push_back(card);

  auto link = Make<QuorvelLinkMessageContent>("ln-extra");
  link->title = "News";
  link->contentDigest = "today";
  link->url = "https://news.test/1";
  link->thumbnailURL = "https://news.test/1.png";
  out.push_back(link);

  auto rich = Make<QuorvelRichNotificationMessageContent>("rn-extra");
  rich->title = "Order";
  rich->descriptionText = "shipped";
  rich->remark = "thanks";
  // One item: the inner braces are the key and value pairs of a single JSON object.
  rich->dataItems = {QuorvelJSON::Object{{"key", "no"}, {"value", "42"}}};
  rich->externalURL = "https://shop.test/42";
  out.push_back(rich);

  auto articles = Make<QuorvelArticlesMessageContent>("ar-extra");
  QuorvelArticlesMessageContent::Article top;
  top.articleId = "a1";
  top.title = "Top";
  top.articleURL = "https://blog.test/a1";
  articles->topArticle = top;
  // Leaves articleURL unset where the top article fills it, so both forms of an article pass
  // through the conversion.
  QuorvelArticlesMessageContent::Article sub;
  sub.articleId = "a2";
  sub.title = "Sub";
  articles->subArticles = {sub};
  out.push_back(articles);

  // Shares its stream id with the generated text that follows. The two part ways in the store:
  // type 14 has flags 4 and is not kept, type 15 has flags 3 and is.
  auto generating = Make<QuorvelStreamingTextGeneratingMessageContent>("sg-extra");
  generating->text = "partial";
  generating->streamId = "st-1";
  out.push_back(generating);

  auto generated = Make<QuorvelStreamingTextGeneratedMessageContent>("sd-extra");
  generated->text = "whole";
  generated->streamId = "st-1";
  out.push_back(generated);

  // The recipients stand in descending order, so a list sorted on loading would differ.
  auto undelivered = Make<QuorvelNotDeliveredMessageContent>("nd-extra");
  undelivered->messageId = 31;
  undelivered->allFailed = true;
  undelivered->recipientUserIds = {"u7", "u6"};
  undelivered->remoteServerErrorCode = 5;
  undelivered->errorMessage = "offline";
  out.push_back(undelivered);

  auto minutes = Make<QuorvelMeetingMinutesMessageContent>("mm-extra");
  minutes->text = "decided";
  minutes->title = "Weekly";
  minutes->meetingId = "m-1";
  out.push_back(minutes);

  auto transcription = Make<QuorvelTranscriptionMessageContent>("tr-extra");
  transcription->transcriptionId = 4;
  transcription->meetingId = "m-1";
  transcription->speakerUserId = "u2";
  // Ends in 500, which would be lost if the time were cut to a multiple of 1000 on the way.
  transcription->timestamp = 1700000000500;
  transcription->duration = 1500;
  transcription->transcriptionText = "hello all";
  out.push_back(transcription);

  auto call = Make<QuorvelCallStartMessageContent>("cs-extra");
  call->callId = "call-1";
  call->targetId = "u2";
  call->connectTime = 1700000000000;
  // Lies 60000 after connectTime. Both values are far above 2147483647, so a field narrowed to 32
  // bits would not give them back.
  call->endTime = 1700000060000;
  call->status = 3;
  call->audioOnly = true;
  out.push_back(call);

  auto participant = Make<QuorvelCallAddParticipantMessageContent>("cp-extra");
  participant->callId = "call-1";
  participant->initiator = "u1";
  participant->participants = {"u4", "u3"};
  participant->pin = "1234";
  out.push_back(participant);

  auto ongoing = Make<QuorvelMultiCallOngoingMessageContent>("mc-extra");
  ongoing->callId = "call-2";
  ongoing->initiatorUserId = "u1";
  ongoing->participantUserIds = {"u2", "u3"};
  out.push_back(ongoing);

  auto recall = Make<QuorvelRecallMessageContent>("rc-extra");
  // This is 2^32 + 2, so a uid cut to 32 bits would come back as 2.
  recall->messageUid = 4294967298;
  recall->operatorUserId = "u1";
  out.push_back(recall);

  // The one sample that sets nothing but extra.
  out.push_back(Make<QuorvelDeletedMessageContent>("dl-extra"));

  auto tip = Make<QuorvelTipNotificationContent>("tp-extra");
  tip->tip = "a tip";
  out.push_back(tip);

  auto typing = Make<QuorvelTypingMessageContent>("ty-extra");
  typing->typingType = QuorvelTypingType::voice;
  out.push_back(typing);

  // This class keeps the base encode and goes out as type 0, so the store test leaves out its
  // class comparison for it.
  auto business = Make<QuorvelBusinessNotificationMessageContent>("bn-extra");
  business->eventId = "e1";
  out.push_back(business);

  // Built with Make and not GroupNotice, because this notice names the creator in creatorUserId
  // and has no operator set here.
  auto create = Make<QuorvelCreateGroupNotificationContent>("group-extra");
  create->groupId = "g1";
  create->creatorUserId = "u1";
  create->groupName = "Team";
  out.push_back(create);
  out.push_back(GroupNotice<QuorvelDismissGroupNotificationContent>());
  auto add = GroupNotice<QuorvelAddGroupMemberNotificationContent>();
  add->memberUserIds = std::vector<std::string>{"u8", "u7"};
  out.push_back(add);
  auto transfer = GroupNotice<QuorvelTransferGroupOwnerNotificationContent>();
  transfer->targetUserId = "u2";
  out.push_back(transfer);
  auto rename = GroupNotice<QuorvelChangeGroupNameNotificationContent>();
  rename->groupName = "New";
  out.push_back(rename);
  // Besides the group, the operator and extra, nothing is filled, as in the dismiss and quit
  // notices.
  out.push_back(GroupNotice<QuorvelChangeGroupAvatarNotificationContent>());
  auto alias = GroupNotice<QuorvelModifyGroupAliasNotificationContent>();
  alias->groupAlias = "Boss";
  out.push_back(alias);
  auto mute = GroupNotice<QuorvelGroupMuteNotificationContent>();
  mute->muteState = "1";
  out.push_back(mute);
  auto privateChat = GroupNotice<QuorvelGroupPrivateChatNotificationContent>();
  // The states in these notices are strings, so "0" is a filled value and must not be treated like
  // an empty one.
  privateChat->privateChatState = "0";
  out.push_back(privateChat);
  auto manager = GroupNotice<QuorvelGroupSetManagerNotificationContent>();
  // State and members are both set: the notice tells which way the change went and whom it
  // concerned.
  manager->managerState = "1";
  manager->memberUserIds = std::vector<std::string>{"u3"};
  out.push_back(manager);
  auto join = GroupNotice<QuorvelGroupJoinTypeNotificationContent>();
  join->joinType = "2";
  out.push_back(join);
  auto kick = GroupNotice<QuorvelKickoffGroupMemberNotificationContent>();
  kick->kickedMemberUserIds = std::vector<std::string>{"u9"};
  out.push_back(kick);
  // The one call that replaces the default operator u1, so an operator lost or mixed up with the
  // other notices' would show.
  out.push_back(GroupNotice<QuorvelQuitGroupNotificationContent>("u4"));
  return out;
}

}  // namespace quorvel_samples

#endif  // LEGACYIM_SERVICE_QUORVELCONTENTSAMPLES_TEST_H_
