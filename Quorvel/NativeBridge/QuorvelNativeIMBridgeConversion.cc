// Model messages into display records: which messages show, the poll tallies,
// quotes, receipt marks, media fields and thumbnails; and the deleted notice
// left in place of a deleted message.
#include <algorithm>
#include <utility>

#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelDeletedMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelStickerMessageContent.h"
#include "Quorvel/Model/QuorvelText.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"
#include "Quorvel/Model/QuorvelVideoMessageContent.h"
#include "Quorvel/NativeBridge/QuorvelMessageContentTexts.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "platform/graphics/image_codec.h"

namespace {

using Kind = QuorvelMessageContentKind::Case;

// Types that arrive as unknown content when their class is not known.
constexpr int64_t kConversionTypingContentType = 91;
constexpr int64_t kPollVoteContentType = 504;
constexpr double kThumbnailJPEGQuality = 0.82;
// A sticker's preview is 140 points square, drawn at up to three pixels a point.
constexpr int64_t kStickerThumbnailPixels = int64_t{420} * 420;
// This text and the next replace the digest saved in a quote once the quoted message is recalled
// or deleted.
constexpr char kRecalledDigest[] = "消息已被撤回";
constexpr char kDeletedDigest[] = "消息已被删除";
// Last resort for a quote when neither the quote nor the quoted message has a digest.
constexpr char kQuotedContentDigest[] = "引用内容";

template <typename T>
const T* contentAs(const std::shared_ptr<QuorvelMessageContent>& content) {
  // Null content gives null, so callers test just the result. Subclasses match as well: asking for
  // the media base class finds pictures, videos and files. The pointer is borrowed from the shared
  // content and must not outlive it.
  return dynamic_cast<const T*>(content.get());
}

// Trimmed, when something is left.
std::optional<std::string> present(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = QuorvelText::trimWhitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool isTransient(const QuorvelMessageContent* content) {
  // A message without content is not transient, so it still gets a row.
  if (content == nullptr) return false;
  if (dynamic_cast<const QuorvelTypingMessageContent*>(content) != nullptr) return true;
  if (dynamic_cast<const QuorvelPollVoteMessageContent*>(content) != nullptr) return true;
  // Typing signs and votes whose class was not registered arrive as unknown content; their
  // original type is what gives them away.
  const auto* unknown = dynamic_cast<const QuorvelUnknownMessageContent*>(content);
  return unknown != nullptr && (unknown->originalType == kConversionTypingContentType ||
                                unknown->originalType == kPollVoteContentType);
}

// The group a message belongs to: the target of a group conversation.
std::optional<std::string> groupOf(const QuorvelMessage& message) {
  const auto& c = message.conversation;
  // Other conversations give no group, and names are then looked up without one.
  if (c == nullptr || c->conversationType != 1) return std::nullopt;
  return c->targetId;
}

// The tally and the display record both rebuild the poll here, so they agree on its id and number
// of options. An empty result means the fields make no poll; callers then leave the poll out.
std::optional<QuorvelPoll> rebuiltPoll(const QuorvelPollMessageContent& poll) {
  return QuorvelPoll::init(poll.pollId, poll.question, poll.options, poll.allowsMultipleSelection);
}

// Only the contents whose files the user opens have a media file.
bool hasMediaFile(const QuorvelMessageContent* content) {
  // makeDisplayMessage casts statically to QuorvelMediaMessageContent once this returns true, so a
  // type added here must derive from that class. Null gives false, which also guards the
  // dereference there.
  return dynamic_cast<const QuorvelImageMessageContent*>(content) != nullptr ||
         dynamic_cast<const QuorvelVideoMessageContent*>(content) != nullptr ||
         dynamic_cast<const QuorvelAudioMessageContent*>(content) != nullptr ||
         dynamic_cast<const QuorvelFileMessageContent*>(content) != nullptr ||
         dynamic_cast<const QuorvelStickerMessageContent*>(content) != nullptr;
}

// Both marks start false, which is the answer for incoming, unsent and failed messages.
struct ReceiptMarks {
  bool delivered = false;
  bool read = false;
};

// A receipt covers every message up to its time. A message still sending or
// whose send failed never reached the peer, whatever the receipts say; a
// sent one is delivered once a delivery receipt covers it.
ReceiptMarks receiptMarks(const QuorvelMessage& message, int64_t deliveryTimestamp,
                          int64_t readTimestamp) {
  if (message.direction != 0) return {};
  if (message.status == 0 || message.status == 2) return {};
  // These two statuses set both marks by themselves, even when no receipt has come in.
  const bool playedOrRead = message.status == 6 || message.status == 7;
  auto covers = [&](int64_t receipt) {
    // A message of time 500 with a delivery receipt at 600 and a read receipt at 400 is delivered
    // but not read; a receipt at exactly 500 would cover it. A zero receipt or a message without a
    // server time covers nothing, otherwise 0 >= 0 would mark it.
    return receipt >= 1 && message.serverTime > 0 && receipt >= message.serverTime;
  };
  return {playedOrRead || covers(deliveryTimestamp), playedOrRead || covers(readTimestamp)};
}

// What another account sends is shown only as far as it makes sense: a
// content lacking what its row would name, and texts that are the raw JSON of
// a field, give way to the kind's neutral texts. What a person typed (texts,
// quotes, streamed replies) is shown as typed.
void showNeutralTextsWhereHollow(const QuorvelMessage& message, QuorvelDisplayMessage& d) {
  using Texts = QuorvelMessageContentTexts;
  // Needs d.contentKind and both titles filled in already. For typed kinds the digest set earlier
  // stays as the text.
  if (Texts::isTyped(d.contentKind)) return;
  d.text = Texts::shownDigest(message, d.contentKind);
  // Hollow content loses title and subtitle together, since what is left of them could mislead.
  // Otherwise each is judged by itself, and a good title survives beside a raw JSON subtitle.
  if (Texts::isHollow(message)) {
    d.contentTitle = Texts::neutralTitle(d.contentKind);
    d.contentSubtitle = Texts::neutralSubtitle(d.contentKind);
    return;
  }
  if (Texts::isRawJSON(d.contentTitle)) d.contentTitle = Texts::neutralTitle(d.contentKind);
  if (Texts::isRawJSON(d.contentSubtitle)) {
    d.contentSubtitle = Texts::neutralSubtitle(d.contentKind);
  }
}

}  // namespace

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridge::makeDisplayMessages(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages, int64_t deliveryTimestamp,
    int64_t readTimestamp) {
  // Tallied over the full list before any filtering: the votes are transient and get no row, so
  // this is where they take effect.
  const PollTallies tallies = tallyPollVotes(messages);
  MessagesByUid byUid;
  for (const auto& m : messages) {
    // Uids below 1 are left out, as several messages could share such a value and a quote would
    // find the wrong one. When a uid appears twice, emplace keeps the first message.
    if (m != nullptr && m->messageUid >= 1) byUid.emplace(m->messageUid, m);
  }
  // A page names its few senders again and again: their profiles are read
  // once for the page rather than once per message.
  std::vector<std::string> senders;
  for (const auto& m : messages) {
    if (m != nullptr && m->fromUser) senders.push_back(*m->fromUser);
  }
  const ProfilesById profiles = readProfiles(senders);
  // The name and avatar lookups read through this member while the rows are made. A list already
  // set by an outer load stays in force; otherwise the page's own is used.
  const ProfilesById* outerProfiles = listProfiles_;
  if (outerProfiles == nullptr) listProfiles_ = &profiles;
  std::vector<QuorvelDisplayMessage> shown;
  for (const auto& m : messages) {
    if (m == nullptr || isTransient(m->content.get())) continue;
    shown.push_back(makeDisplayMessage(*m, deliveryTimestamp, readTimestamp, byUid, tallies));
  }
  // Must be put back before returning: the member may point at the local profiles, which end with
  // this call.
  listProfiles_ = outerProfiles;
  return shown;
}

QuorvelNativeIMBridge::PollTallies QuorvelNativeIMBridge::tallyPollVotes(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages) {
  // Poll id to voter to the options named; a voter's later vote replaces
  // the earlier one, and the voters come out ordered by id.
  std::map<std::string, std::map<std::string, std::vector<int64_t>>> votes;
  for (const auto& m : messages) {
    if (m == nullptr) continue;
    const auto* vote = contentAs<QuorvelPollVoteMessageContent>(m->content);
    // A vote without a poll id or a voter cannot be assigned and is skipped.
    if (vote == nullptr || vote->pollId.empty() || !m->fromUser || m->fromUser->empty()) continue;
    // "Later" means further on in the list; no timestamps are compared. A later vote with no
    // options therefore withdraws the earlier one.
    votes[vote->pollId][*m->fromUser] = vote->selectedOptionIndexes;
  }

  PollTallies tallies;
  // A second pass, so that a vote counts wherever it stands in the list relative to its poll.
  for (const auto& m : messages) {
    if (m == nullptr) continue;
    const auto* content = contentAs<QuorvelPollMessageContent>(m->content);
    if (content == nullptr) continue;
    const std::optional<QuorvelPoll> poll = rebuiltPoll(*content);
    if (!poll) continue;

    const int64_t options = static_cast<int64_t>(poll->options.size());
    QuorvelPollTally tally;
    // Sized by the options before any vote is looked up, so a poll nobody voted in still gets a
    // zero and an empty voter list for each option.
    tally.voteCounts.assign(poll->options.size(), 0);
    tally.participantsByOption.resize(poll->options.size());
    auto found = votes.find(poll->id);
    if (found != votes.end()) {
      for (const auto& [voter, indexes] : found->second) {
        for (int64_t index : indexes) {
          // Indexes come from other clients and may not fit this poll: with three options, -1 and
          // 3 are skipped instead of writing outside the vector.
          if (index >= 0 && index < options) ++tally.voteCounts[index];
        }
        if (voter == currentUserId_) {
          tally.votedOptionIndexes = std::set<int64_t>(indexes.begin(), indexes.end());
        }
      }
      for (int64_t k = 0; k < options; ++k) {
        // The voters are walked again for each option, which keeps them ordered by id within it.
        for (const auto& [voter, indexes] : found->second) {
          if (std::find(indexes.begin(), indexes.end(), k) == indexes.end()) continue;
          tally.participantsByOption[k].push_back({voter, userAvatarURL(voter)});
        }
      }
    }
    tallies[poll->id] = std::move(tally);
  }
  return tallies;
}

QuorvelDisplayMessage QuorvelNativeIMBridge::makeDisplayMessage(const QuorvelMessage& message,
                                                                int64_t deliveryTimestamp,
                                                                int64_t readTimestamp,
                                                                const MessagesByUid& messagesByUid,
                                                                const PollTallies& tallies) {
  const auto& content = message.content;
  const std::optional<std::string> group = groupOf(message);
  QuorvelDisplayMessage d;
  d.messageId = message.messageId;
  d.messageUid = message.messageUid;
  d.senderUserId = message.fromUser.value_or("");
  d.senderDisplayName = groupMemberDisplayName(d.senderUserId, group);
  d.avatarURL = userAvatarURL(d.senderUserId);
  // A first value: for kinds that are not typed, showNeutralTextsWhereHollow replaces it below.
  d.text = message.digest().value_or("");
  d.sentAt = message.serverTime;
  d.isOutgoing = message.direction == 0;
  d.status = message.status;
  const ReceiptMarks marks = receiptMarks(message, deliveryTimestamp, readTimestamp);
  d.isDelivered = marks.delivered;
  d.isRead = marks.read;
  d.id = QuorvelDisplayMessage::identity(d.messageId, d.messageUid, message.localSerial);

  // The order matters from here: the quote and the titles are built from the kind, the titles also
  // from the quote, and the neutral texts then overwrite what the titles left unfit to show.
  d.contentKind = contentKind(message);
  d.quote = makeQuotePreview(message, messagesByUid);
  d.contentTitle = contentTitle(message, d.contentKind, d.quote);
  d.contentSubtitle = contentSubtitle(message, d.contentKind, d.quote);
  showNeutralTextsWhereHollow(message, d);

  if (const auto* card = contentAs<QuorvelCardMessageContent>(content)) {
    if (std::optional<std::string> target = present(card->targetId)) {
      d.contactUserId = target;
      std::optional<std::string> avatar = present(card->avatar);
      // The avatar sent with the card comes first; a blank one gives way to the contact's profile
      // picture.
      d.contactAvatarURL = avatar ? avatar : userAvatarURL(*target);
    }
  }
  d.previewThumbnailData = thumbnailData(message);
  if (hasMediaFile(content.get())) {
    // Re-rooted onto the current home and kept so. A content without a
    // path keeps none: the folder it would stand for is no file of its own.
    const std::string path = static_cast<const QuorvelMediaMessageContent&>(*content).localPath();
    if (!path.empty()) d.mediaFilePath = path;
  }
  // Wider than the check for a media file: content derived from the media class gets its remote
  // address even when it has no file to open.
  if (const auto* media = contentAs<QuorvelMediaMessageContent>(content)) {
    d.remoteMediaURL = present(media->remoteUrl);
  }
  if (const auto* link = contentAs<QuorvelLinkMessageContent>(content)) {
    d.previewThumbnailURL = present(link->thumbnailURL);
    d.linkURL = present(link->url);
  }
  if (const auto* poll = contentAs<QuorvelPollMessageContent>(content)) {
    d.poll = rebuiltPoll(*poll);
    if (d.poll) {
      auto tally = tallies.find(d.poll->id);
      // A poll without a tally in the map is still shown; its counts, own votes and voters keep
      // their defaults.
      if (tally != tallies.end()) {
        d.pollVoteCounts = tally->second.voteCounts;
        d.pollVotedOptionIndexes = tally->second.votedOptionIndexes;
        d.pollParticipantsByOption = tally->second.participantsByOption;
      }
    }
  }
  if (const auto* schedule = contentAs<QuorvelScheduleMessageContent>(content)) {
    d.schedule = schedule->schedule;
  }
  if (const auto* text = contentAs<QuorvelTextMessageContent>(content)) {
    d.mentionType = static_cast<int64_t>(text->mentionType);
    d.mentionedUserIds = text->mentionedUserIds;
    // Names are looked up in the message's own group. An id without a name is left out of the map
    // but stays in mentionedUserIds, so a reader of the map must allow for missing entries.
    for (const std::string& id : text->mentionedUserIds) {
      std::string name = groupMemberDisplayName(id, group);
      if (!name.empty()) d.mentionedUserDisplayNames.emplace(id, std::move(name));
    }
  }
  return d;
}

std::string QuorvelNativeIMBridge::contentTitle(const QuorvelMessage& message,
                                                const QuorvelMessageContentKind& kind,
                                                const std::optional<QuorvelQuotePreview>& quote) {
  return QuorvelMessageContentTexts::title(message, kind, quote);
}

std::string QuorvelNativeIMBridge::contentSubtitle(
    const QuorvelMessage& message, const QuorvelMessageContentKind& kind,
    const std::optional<QuorvelQuotePreview>& quote) {
  return QuorvelMessageContentTexts::subtitle(message, kind, quote);
}

std::optional<QuorvelQuotePreview> QuorvelNativeIMBridge::makeQuotePreview(
    const QuorvelMessage& message, const MessagesByUid& messagesByUid) {
  const auto* text = contentAs<QuorvelTextMessageContent>(message.content);
  if (text == nullptr || text->quoteInfo == nullptr) return std::nullopt;
  const QuorvelQuoteInfo& info = *text->quoteInfo;

  std::shared_ptr<QuorvelMessage> quoted;
  // The page is searched first, which saves a store read for quotes of nearby messages. When
  // neither the page nor the service has the message, the preview is made from the quote's own
  // fields.
  auto inList = messagesByUid.find(info.messageUid);
  if (inList != messagesByUid.end()) {
    quoted = inList->second;
  } else if (info.messageUid >= 1 && imService_ != nullptr) {
    quoted = imService_->getMessageByUid(info.messageUid);
  }

  QuorvelQuotePreview q;
  q.messageUid = info.messageUid;
  // The sender of the message found outweighs the one written in the quote, which is the fallback
  // when that sender is missing or blank.
  std::optional<std::string> sender = quoted ? present(quoted->fromUser) : std::nullopt;
  q.senderUserId = sender ? *sender : present(info.userId).value_or("");
  const std::optional<std::string> group = quoted ? groupOf(*quoted) : std::nullopt;

  if (quoted) {
    q.messageKind = contentKind(*quoted);
    // The quote carries a digest saved when it was written. Showing it here would bring back words
    // that were withdrawn, so the fixed texts come first.
    if (q.messageKind.kind() == Kind::recalled) {
      q.messageDigest = kRecalledDigest;
    } else if (q.messageKind.kind() == Kind::deleted) {
      q.messageDigest = kDeletedDigest;
    } else {
      // The saved digest is used first, then the message's own, then the neutral text. Only an
      // absent digest falls through; one that is present but empty is kept.
      q.messageDigest =
          info.messageDigest.value_or(quoted->digest().value_or(kQuotedContentDigest));
    }
    q.thumbnailData = thumbnailData(*quoted);
    if (const auto* link = contentAs<QuorvelLinkMessageContent>(quoted->content)) {
      q.thumbnailURL = present(link->thumbnailURL);
    }
  } else {
    // The kind cannot be known without the message, so the quote is shown as plain text.
    q.messageKind = Kind::text;
    q.messageDigest = info.messageDigest.value_or(kQuotedContentDigest);
  }
  q.senderDisplayName = quotedSenderName(q.senderUserId, info.userDisplayName, group);
  return q;
}

// Returns encoded image bytes in a string, not text, and nothing for other contents or when no
// image could be had. Quote previews use it as well as rows.
std::optional<std::string> QuorvelNativeIMBridge::thumbnailData(const QuorvelMessage& message) {
  const auto& content = message.content;
  std::shared_ptr<platform::uikit::UIImage> image;
  if (const auto* picture = contentAs<QuorvelImageMessageContent>(content)) {
    image = picture->thumbnail();
  } else if (const auto* video = contentAs<QuorvelVideoMessageContent>(content)) {
    image = video->thumbnail();
  } else if (const auto* place = contentAs<QuorvelLocationMessageContent>(content)) {
    image = place->thumbnail();
  } else if (const auto* sticker = contentAs<QuorvelStickerMessageContent>(content)) {
    // The sender's file, decoded at the most a thumbnail needs: it is
    // decoded again each time its row is converted.
    const std::string path = sticker->localPath();
    if (!path.empty()) {
      // The limit is a number of pixels, 420 × 420 = 176,400, not the length of a side.
      image = platform::uikit::ImageWithContentsOfFileFitting(path, kStickerThumbnailPixels);
    }
  }
  if (image == nullptr) return std::nullopt;
  // JPEG has no alpha: a sticker's clear background would turn black.
  if (platform::uikit::ImageHasTransparency(*image)) {
    return platform::uikit::UIImagePNGRepresentation(*image);
  }
  return platform::uikit::UIImageJPEGRepresentation(*image, kThumbnailJPEGQuality);
}

// Runs to the end before returning and calls the completion once on each path, with no error on
// success. An empty completion is allowed.
void QuorvelNativeIMBridge::markMessageDeleted(int64_t messageId,
                                               MarkDeletedCompletion completion) {
  // Captures by reference, which works because it is used just within this call; it must not be
  // kept for later.
  auto finish = [&](std::optional<QuorvelNativeIMError> error) {
    if (completion) completion(error);
  };
  if (imService_ == nullptr) {
    finish(QuorvelNativeIMError::operationFailed(QuorvelNativeIMError::kLocalRefusal));
    return;
  }
  // The message is not removed: its content is replaced by the deleted notice, so its place in the
  // conversation stays.
  imService_->updateMessage(messageId, std::make_shared<QuorvelDeletedMessageContent>());
  // The update reports nothing: what the store holds afterwards is the
  // outcome.
  const auto stored = imService_->getMessage(messageId);
  // An unknown id reads back as null and a refused update still holds the old content; both end as
  // a local refusal.
  const bool deleted =
      stored != nullptr && contentAs<QuorvelDeletedMessageContent>(stored->content) != nullptr;
  finish(deleted ? std::nullopt
                 : std::optional(
                       QuorvelNativeIMError::operationFailed(QuorvelNativeIMError::kLocalRefusal)));
}
