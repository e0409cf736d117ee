// The sends of the kinds the composer builds field by field: polls, votes on
// them, schedules, locations and contact cards. None uploads a file; each is
// one content sent with the IM service under the shared send rules.
#include <algorithm>
#include <set>
#include <utility>

#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

// Shows the order the busy sends share: connection gate, busy state and its post, rules, then the
// send. Past the gate, each outcome goes through the callback built by sendResult, which is also
// what ends the busy state, so no path may return without handing it on or calling it.
void QuorvelSessionStore::sendPollMessage(const QuorvelPoll& poll,
                                          const QuorvelConversationItem& conversation,
                                          QuorvelIMCompletion completion) {
  // The gate answers the completion itself when it refuses, so nothing more is due here. It must
  // come before sendResult, which takes the completion over by move.
  if (!passesSendConnectionGate(completion)) return;
  beginWork();
  postStateDidChange();
  SendRules rules;
  // Ends with an open bracket because the error code and the closing bracket are added later: code
  // 6 on a vote reads 投票失败（6）.
  rules.failureText = "投票发送失败（";
  // The caller's completion still runs if the store is destroyed before the IM service answers.
  rules.completesWithoutStore = true;
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // Goes through the same callback as a failed send, so the error text is set and the busy state
  // ends here too.
  if (im == nullptr) return result(-1, true);
  auto content = std::make_shared<QuorvelPollMessageContent>();
  content->pollId = poll.id;
  content->question = poll.question;
  content->options = poll.options;
  content->allowsMultipleSelection = poll.allowsMultipleSelection;
  sendContent(*im, nativeIM_->makeConversation(conversation), content, "poll_send",
              "Core poll send error=", std::move(result));
}

// Sends a vote with each chosen index once and in ascending order. A vote without a poll id is
// refused with -1, as is one with no IM service.
void QuorvelSessionStore::sendPollVote(const std::string& pollId,
                                       const std::vector<int64_t>& optionIndexes,
                                       const QuorvelConversationItem& conversation,
                                       QuorvelIMCompletion completion) {
  // The set both removes repeats and sorts, so 2, 0, 2 is sent as 0, 2.
  const std::set<int64_t> distinct(optionIndexes.begin(), optionIndexes.end());
  std::vector<int64_t> selected(distinct.begin(), distinct.end());
  if (!passesSendConnectionGate(completion)) return;
  // A vote is quick and shows in the poll itself: no busy state.
  SendRules rules;
  rules.failureText = "投票失败（";
  // Has to match the missing beginWork call above: the result must not end work that this send
  // never began.
  rules.countsAsWork = false;
  rules.completesWithoutStore = true;
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr || pollId.empty()) return result(-1, true);
  auto content = std::make_shared<QuorvelPollVoteMessageContent>();
  content->pollId = pollId;
  content->selectedOptionIndexes = std::move(selected);
  sendContent(*im, nativeIM_->makeConversation(conversation), content, "poll_vote_send",
              "Core poll vote send error=", std::move(result));
}

// Follows the same steps as sendPollMessage. The schedule is copied whole into the content, so the
// caller's object is not needed once this returns.
void QuorvelSessionStore::sendScheduleMessage(const QuorvelSchedule& schedule,
                                              const QuorvelConversationItem& conversation,
                                              QuorvelIMCompletion completion) {
  if (!passesSendConnectionGate(completion)) return;
  beginWork();
  postStateDidChange();
  SendRules rules;
  rules.failureText = "日程发送失败（";
  rules.completesWithoutStore = true;
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return result(-1, true);
  auto content = std::make_shared<QuorvelScheduleMessageContent>();
  content->schedule = schedule;
  sendContent(*im, nativeIM_->makeConversation(conversation), content, "schedule_send",
              "Core schedule send error=", std::move(result));
}

// The picture may be null, in which case the content has no thumbnail. The coordinate takes the
// latitude first, then the longitude.
void QuorvelSessionStore::sendLocationMessage(
    const std::string& title, const std::shared_ptr<platform::uikit::UIImage>& picture,
    double latitude, double longitude, const QuorvelConversationItem& conversation,
    QuorvelIMCompletion completion) {
  if (!passesSendConnectionGate(completion)) return;
  beginWork();
  postStateDidChange();
  // completesWithoutStore is left at its default here, unlike for polls and schedules: if the
  // store goes away before the answer, the completion is not called.
  SendRules rules;
  rules.failureText = "位置发送失败（";
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return result(-1, true);
  auto content = std::make_shared<QuorvelLocationMessageContent>(
      QuorvelCoordinate{latitude, longitude}, title, picture);
  sendContent(*im, sendConversation(conversation), content, "location_send",
              "Core location send error=", std::move(result));
}

// Sends a contact as a card, filled from the contact and from the user data the IM service already
// holds. A user unknown locally still gives a complete send, with the id standing in for the name.
void QuorvelSessionStore::sendCardMessage(const QuorvelContactItem& contact,
                                          const QuorvelConversationItem& conversation,
                                          QuorvelIMCompletion completion) {
  if (!passesSendConnectionGate(completion)) return;
  beginWork();
  postStateDidChange();
  // Stays empty when there is no login, and the card then goes out without a sender id.
  std::optional<std::string> senderUserId;
  if (const std::optional<QuorvelLoginSession>& session = loginSession.get()) {
    senderUserId = session->userId;
  }
  SendRules rules;
  rules.failureText = "名片发送失败（";
  // A failed card does not make the store load the conversation's messages again, as a failed vote
  // does.
  rules.reloadsOnFailure = false;
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return result(-1, true);

  // Only what is known locally: a card must not wait for the server.
  std::shared_ptr<QuorvelUserInfo> user = im->getUserInfo(contact.userId, false);
  auto content = std::make_shared<QuorvelCardMessageContent>();
  content->cardType = 0;
  content->targetId = contact.userId;
  // Falls back to the user id in three cases: no local user, no username, or an empty one.
  // displayName is separate and comes from the contact as it is.
  content->name =
      user && user->username && !user->username->empty() ? *user->username : contact.userId;
  content->displayName = contact.displayName;
  // Without a local user the avatar keeps the content's default.
  if (user) content->avatar = user->avatar;
  content->senderUserId = senderUserId;
  sendContent(*im, sendConversation(conversation), content, "contact_send",
              "Core contact send error=", std::move(result));
}
