/*
 * Turns a message and its kind into the texts a row shows. The title and subtitle functions switch
 * on the kind and read fields only after a cast to the matching content class, falling back to a
 * fixed label when the cast or the field gives nothing. The neutral functions need the kind alone.
 * shownDigest joins the parts: it passes typed text through, builds file lines from the cleaned
 * name, and swaps hollow, raw JSON or blank system digests for the neutral text. Nothing here
 * keeps state or changes the message.
 */
#include "Quorvel/NativeBridge/QuorvelMessageContentTexts.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "Quorvel/Model/QuorvelArticlesMessageContent.h"
#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelMeetingMinutesMessageContent.h"
#include "Quorvel/Model/QuorvelNotDeliveredMessageContent.h"
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelText.h"
#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "Quorvel/Model/QuorvelTranscriptionMessageContent.h"
#include "platform/foundation/file_name.h"

namespace {

using Kind = QuorvelMessageContentKind::Case;

// Gives null both for a message without content and for a content of another class, so callers
// must test the result before reading a field. Subclasses of T match as well. The pointer is
// borrowed from the message and must not outlive its content.
template <typename T>
const T* as(const QuorvelMessage& message) {
  return dynamic_cast<const T*>(message.content.get());
}

// The sender's name for a file, made safe to show and to save under (no
// folders, no control characters); empty when nothing of it is left. The
// file itself keeps its cache name.
std::string safeFileName(const QuorvelFileMessageContent& file) {
  return file.name ? platform::foundation::SafeFileName(*file.name) : std::string();
}

// The first present field (an empty text counts as present), else |fixed|.
std::string firstPresent(std::initializer_list<const std::optional<std::string>*> fields,
                         const char* fixed) {
  // The order of the list is the order of preference. A present but empty field ends the search:
  // with an empty link title and a set url, the result is the empty title and not the url.
  for (const auto* field : fields) {
    if (field != nullptr && *field) return **field;
  }
  return fixed;
}

// The fixed text stands in only for an absent digest; a digest that is present but empty is
// returned empty.
std::string digestOr(const QuorvelMessage& message, const char* fixed) {
  return message.digest().value_or(fixed);
}

// Past this a length is no file's that a message carries.
constexpr int64_t kLargestShownFileSize = int64_t{1} << 40;  // 1 TB

// Bytes below a kilobyte, "%.1f KB" below 1024 KB, else "%.1f MB".
std::string fileSize(int64_t bytes) {
  // The unit is chosen before rounding. 1536 bytes give "1.5 KB" and 1048576 give "1.0 MB", but
  // 1048575 is 1023.999 KB, still under the limit, and prints as "1024.0 KB".
  const double kb = static_cast<double>(bytes) / 1024.0;
  char text[64];
  if (bytes < 1024) {
    // int64_t is a different built-in type on different platforms, so the cast is what makes the
    // argument match %lld.
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  } else if (kb < 1024.0) {
    std::snprintf(text, sizeof text, "%.1f KB", kb);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", kb / 1024.0);
  }
  return text;
}

}  // namespace

// The kind picks the branch and the content only fills it in. A kind can be reached through a
// class name alone, so a branch that reads fields must also have a text for a content of another
// class.
std::string QuorvelMessageContentTexts::title(const QuorvelMessage& message,
                                              const QuorvelMessageContentKind& kind,
                                              const std::optional<QuorvelQuotePreview>& quote) {
  switch (kind.kind()) {
    case Kind::text:
      return digestOr(message, "");
    case Kind::image:
      return "图片";
    case Kind::multiImage:
      return "多张图片";
    case Kind::quote:
      // The preview comes from the caller; the message itself is not searched for a quote here.
      return quote ? quote->senderDisplayName : "引用消息";
    case Kind::audio:
      return "语音消息";
    case Kind::location:
      return "位置消息";
    case Kind::file: {
      const auto* file = as<QuorvelFileMessageContent>(message);
      const std::string name = file ? safeFileName(*file) : std::string();
      // A missing name and a name of which cleaning leaves nothing both arrive here as empty and
      // get the label.
      return name.empty() ? "文件" : name;
    }
    case Kind::composite: {
      const auto* composite = as<QuorvelCompositeMessageContent>(message);
      return composite ? firstPresent({&composite->title}, "聊天记录") : "聊天记录";
    }
    case Kind::video:
      return "视频消息";
    case Kind::contact: {
      const auto* card = as<QuorvelCardMessageContent>(message);
      // The display name is preferred to the name, and the target id is the last resort before the
      // label.
      return card ? firstPresent({&card->displayName, &card->name, &card->targetId}, "联系人")
                  : "联系人";
    }
    case Kind::link: {
      const auto* link = as<QuorvelLinkMessageContent>(message);
      return link ? firstPresent({&link->title, &link->url}, "链接") : "链接";
    }
    case Kind::richNotification: {
      const auto* notice = as<QuorvelRichNotificationMessageContent>(message);
      return notice ? firstPresent({&notice->title}, "通知") : "通知";
    }
    case Kind::articles: {
      const auto* articles = as<QuorvelArticlesMessageContent>(message);
      // Both the top article and its title can be absent, so each is tested before it is read.
      // Titles of the sub-articles are not used in its place.
      if (articles && articles->topArticle && articles->topArticle->title) {
        return *articles->topArticle->title;
      }
      return "文章";
    }
    case Kind::streamingTextGenerating:
      return "正在生成";
    case Kind::streamingTextGenerated:
      return "AI 回复";
    case Kind::notDelivered:
      return "消息未送达";
    case Kind::meetingMinutes: {
      const auto* minutes = as<QuorvelMeetingMinutesMessageContent>(message);
      return minutes ? firstPresent({&minutes->title}, "会议纪要") : "会议纪要";
    }
    case Kind::transcription:
      return "语音转写";
    case Kind::call: {
      const auto* call = as<QuorvelCallStartMessageContent>(message);
      // && binds tighter than ?:, so a content that is not a call start reads as a video call, the
      // same as a call without audioOnly.
      return call && call->audioOnly ? "语音通话" : "视频通话";
    }
    case Kind::multiCallOngoing: {
      const auto* call = as<QuorvelMultiCallOngoingMessageContent>(message);
      return call && call->audioOnly ? "多人语音通话" : "多人视频通话";
    }
    case Kind::poll:
      return "投票";
    case Kind::schedule: {
      const auto* schedule = as<QuorvelScheduleMessageContent>(message);
      // Only a missing schedule gives the label; the title of a present one is returned as it is.
      return schedule && schedule->schedule ? schedule->schedule->title : "日程";
    }
    case Kind::redPacket:
      return "红包";
    case Kind::sticker:
      return "表情";
    case Kind::system:
      return digestOr(message, "消息");
    case Kind::deleted:
      return "消息已被删除";
    case Kind::recalled:
      return "消息已被撤回";
    case Kind::custom:
      // The kind's text is a class name, nothing to show a person.
      return neutralTitle(kind);
  }
  // Reached only by a value outside the enum. With no default in the switch, compilers that check
  // enum switches can point out a newly added kind.
  return "";
}

// Follows the same pattern as title(), but with fallbacks of its own. These are repeated in
// neutralSubtitle() for every kind except the two call kinds, so a changed wording has to be
// changed in both places.
std::string QuorvelMessageContentTexts::subtitle(const QuorvelMessage& message,
                                                 const QuorvelMessageContentKind& kind,
                                                 const std::optional<QuorvelQuotePreview>& quote) {
  switch (kind.kind()) {
    case Kind::text:
      return digestOr(message, "");
    case Kind::image: {
      const auto* image = as<QuorvelImageMessageContent>(message);
      return image && image->thumbnail() ? "点击查看图片" : "图片预览";
    }
    case Kind::multiImage:
      return "点击查看多图";
    case Kind::quote:
      return quote ? quote->messageDigest : "引用内容";
    case Kind::audio: {
      const auto* audio = as<QuorvelAudioMessageContent>(message);
      // A duration of 12 gives "12 秒". Zero or a negative duration is not shown; the digest is
      // tried next, then the fixed text.
      if (audio && audio->duration > 0) return std::to_string(audio->duration) + " 秒";
      return digestOr(message, "语音消息");
    }
    case Kind::location: {
      const auto* place = as<QuorvelLocationMessageContent>(message);
      // Here an empty title counts as missing, unlike in firstPresent(), which would return it and
      // leave the line empty.
      return place && place->title && !place->title->empty() ? *place->title : "位置信息";
    }
    case Kind::file: {
      const auto* file = as<QuorvelFileMessageContent>(message);
      // Sizes of zero or below and sizes past the limit get the label. The limit itself still
      // passes and would read "1048576.0 MB".
      if (file && file->size > 0 && file->size <= kLargestShownFileSize) {
        return fileSize(file->size);
      }
      return "文件";
    }
    case Kind::composite: {
      const auto* composite = as<QuorvelCompositeMessageContent>(message);
      if (composite && !composite->messages.empty()) {
        return "包含 " + std::to_string(composite->messages.size()) + " 条消息";
      }
      return "聊天记录";
    }
    case Kind::video:
      return "点击查看视频";
    case Kind::contact: {
      const auto* card = as<QuorvelCardMessageContent>(message);
      return card ? firstPresent({&card->targetId}, "联系人名片") : "联系人名片";
    }
    case Kind::link: {
      const auto* link = as<QuorvelLinkMessageContent>(message);
      return link ? firstPresent({&link->contentDigest, &link->url}, "链接内容") : "链接内容";
    }
    case Kind::richNotification: {
      const auto* notice = as<QuorvelRichNotificationMessageContent>(message);
      return notice ? firstPresent({&notice->descriptionText, &notice->remark}, "通知内容")
                    : "通知内容";
    }
    case Kind::articles: {
      const auto* articles = as<QuorvelArticlesMessageContent>(message);
      if (articles && !articles->subArticles.empty()) {
        // The added one stands for the top article: two sub-articles read as 3.
        return "包含 " + std::to_string(articles->subArticles.size() + 1) + " 篇文章";
      }
      // Reached when there are no sub-articles to count, so a single article shows its own digest.
      if (articles && articles->topArticle && articles->topArticle->digest) {
        return *articles->topArticle->digest;
      }
      return "文章内容";
    }
    case Kind::streamingTextGenerating:
    case Kind::streamingTextGenerated:
      return digestOr(message, "文本生成");
    case Kind::notDelivered: {
      const auto* failed = as<QuorvelNotDeliveredMessageContent>(message);
      return failed ? firstPresent({&failed->errorMessage}, "消息未送达") : "消息未送达";
    }
    case Kind::meetingMinutes: {
      const auto* minutes = as<QuorvelMeetingMinutesMessageContent>(message);
      return minutes ? firstPresent({&minutes->text}, "会议纪要内容") : "会议纪要内容";
    }
    case Kind::transcription: {
      const auto* transcription = as<QuorvelTranscriptionMessageContent>(message);
      return transcription ? firstPresent({&transcription->transcriptionText}, "语音转写内容")
                           : "语音转写内容";
    }
    case Kind::call: {
      const auto* call = as<QuorvelCallStartMessageContent>(message);
      // Tested apart from the times, so that a content of another class gets a text that claims no
      // state.
      if (call == nullptr) return "通话";
      // The comparison is strict. Times 10 and 20 mean ended, while equal times, or an end earlier
      // than the connection, read as still going on.
      return call->connectTime < call->endTime ? "通话结束" : "通话中";
    }
    case Kind::multiCallOngoing: {
      const auto* call = as<QuorvelMultiCallOngoingMessageContent>(message);
      if (call && !call->participantUserIds.empty()) {
        return "当前有 " + std::to_string(call->participantUserIds.size()) + " 位参与者";
      }
      return "多人通话进行中";
    }
    case Kind::poll:
      return "投票内容";
    case Kind::schedule: {
      const auto* schedule = as<QuorvelScheduleMessageContent>(message);
      if (schedule && schedule->schedule && !schedule->schedule->location.empty()) {
        return schedule->schedule->location;
      }
      return "日程安排";
    }
    case Kind::redPacket:
      return "红包消息";
    case Kind::sticker:
      return "动态表情";
    case Kind::system:
      return digestOr(message, "系统消息");
    case Kind::deleted:
      return "消息已被删除";
    case Kind::recalled:
      return "消息已被撤回";
    case Kind::custom:
      // Unlike the title, this line may show something of the content: its digest, if it has one.
      return digestOr(message, "自定义消息");
  }
  return "";
}

namespace {

// Stricter than firstPresent(): an absent text, an empty one and one of whitespace only are all
// blank.
bool blank(const std::optional<std::string>& text) {
  return !text || QuorvelText::trimWhitespace(*text).empty();
}

// One usable id is enough for false: a list of " " and "u1" passes. An absent list, an empty one
// and one of blank ids only give true.
bool noIds(const QuorvelOptionalIds& ids) {
  if (!ids) return true;
  for (const std::string& id : *ids) {
    if (!QuorvelText::trimWhitespace(id).empty()) return false;
  }
  return true;
}

// Casts through a pointer because a failed cast of a reference would throw instead of giving null.
template <class T>
const T* notice(const QuorvelGroupNotificationContent& n) {
  return dynamic_cast<const T*>(&n);
}

// Who made the change: every notice but the creation names an operator.
const QuorvelOptionalText* operatorOf(const QuorvelGroupNotificationContent& n) {
  // operatorUserId is read through each concrete class, so the generic lambda is instantiated once
  // per class and keeps the first match. The result points into the notice and is null for a class
  // not listed below.
  const QuorvelOptionalText* found = nullptr;
  auto take = [&](const auto* c) {
    if (c != nullptr && found == nullptr) found = &c->operatorUserId;
  };
  take(notice<QuorvelAddGroupMemberNotificationContent>(n));
  take(notice<QuorvelKickoffGroupMemberNotificationContent>(n));
  take(notice<QuorvelQuitGroupNotificationContent>(n));
  take(notice<QuorvelDismissGroupNotificationContent>(n));
  take(notice<QuorvelTransferGroupOwnerNotificationContent>(n));
  take(notice<QuorvelChangeGroupNameNotificationContent>(n));
  take(notice<QuorvelModifyGroupAliasNotificationContent>(n));
  take(notice<QuorvelChangeGroupAvatarNotificationContent>(n));
  take(notice<QuorvelGroupMuteNotificationContent>(n));
  take(notice<QuorvelGroupJoinTypeNotificationContent>(n));
  take(notice<QuorvelGroupPrivateChatNotificationContent>(n));
  take(notice<QuorvelGroupSetManagerNotificationContent>(n));
  return found;
}

// A group notice needs a group, the one who made the change, and whoever
// or whatever the change names.
bool hollowGroupNotice(const QuorvelMessage& message, const QuorvelGroupNotificationContent& n) {
  // Comes before any field is read: without a conversation, or with a type other than 1, the
  // notice is hollow however complete its fields are.
  if (message.conversation == nullptr || message.conversation->conversationType != 1) return true;
  // Has to come before operatorOf(), which does not list this class and would return null, making
  // every creation notice hollow.
  if (const auto* c = notice<QuorvelCreateGroupNotificationContent>(n)) {
    return blank(c->creatorUserId) || blank(c->groupName);
  }
  const QuorvelOptionalText* by = operatorOf(n);
  // A null pointer means a class that operatorOf() does not list. A new notice class therefore
  // counts as hollow until it is added there.
  if (by == nullptr || blank(*by)) return true;
  if (const auto* c = notice<QuorvelAddGroupMemberNotificationContent>(n)) {
    return noIds(c->memberUserIds);
  }
  if (const auto* c = notice<QuorvelKickoffGroupMemberNotificationContent>(n)) {
    return noIds(c->kickedMemberUserIds);
  }
  if (const auto* c = notice<QuorvelGroupSetManagerNotificationContent>(n)) {
    return noIds(c->memberUserIds);
  }
  if (const auto* c = notice<QuorvelTransferGroupOwnerNotificationContent>(n)) {
    return blank(c->targetUserId);
  }
  if (const auto* c = notice<QuorvelChangeGroupNameNotificationContent>(n)) {
    return blank(c->groupName);
  }
  if (const auto* c = notice<QuorvelModifyGroupAliasNotificationContent>(n)) {
    return blank(c->groupAlias);
  }
  // What is left names no one but the operator: quitting, dismissing, and changes of avatar, mute,
  // join type or private chat.
  return false;
}

}  // namespace

// Tests by content class and not by kind, so the answer is the same whichever kind the caller
// works with. Contents of classes not tested here are not hollow.
bool QuorvelMessageContentTexts::isHollow(const QuorvelMessage& message) {
  const QuorvelMessageContent* content = message.content.get();
  // No content is not the same as a hollow one; the caller goes on with the digest.
  if (content == nullptr) return false;
  // The base class catches every group notice in one cast; the helper then tells them apart.
  if (const auto* notice = dynamic_cast<const QuorvelGroupNotificationContent*>(content)) {
    return hollowGroupNotice(message, *notice);
  }
  if (const auto* call = dynamic_cast<const QuorvelCallStartMessageContent*>(content)) {
    return blank(call->callId);
  }
  if (const auto* call = dynamic_cast<const QuorvelCallAddParticipantMessageContent*>(content)) {
    return blank(call->callId);
  }
  if (const auto* call = dynamic_cast<const QuorvelMultiCallOngoingMessageContent*>(content)) {
    return blank(call->callId);
  }
  if (const auto* tip = dynamic_cast<const QuorvelTipNotificationContent*>(content)) {
    return blank(tip->tip);
  }
  return false;
}

std::string QuorvelMessageContentTexts::neutralText(const QuorvelMessageContentKind& kind) {
  // Only system differs from its neutral title: the label "消息" would say too little as a row's
  // whole text.
  return kind.kind() == Kind::system ? "系统消息" : neutralTitle(kind);
}

// Lists only the kinds whose row title differs from their own label, such as "语音消息" for a kind
// labelled "语音". A call takes its label "通话", since audio or video cannot be told from the kind.
std::string QuorvelMessageContentTexts::neutralTitle(const QuorvelMessageContentKind& kind) {
  switch (kind.kind()) {
    case Kind::text:
      return "";
    case Kind::quote:
      return "引用消息";
    case Kind::multiImage:
      return "多张图片";
    case Kind::audio:
      return "语音消息";
    case Kind::location:
      return "位置消息";
    case Kind::video:
      return "视频消息";
    case Kind::streamingTextGenerating:
      return "正在生成";
    case Kind::notDelivered:
      return "消息未送达";
    case Kind::custom:
      return "自定义消息";
    default:
      // The kind's own label: "通话", "文件", "链接", "消息" ...
      return kind.title();
  }
}

std::string QuorvelMessageContentTexts::neutralSubtitle(const QuorvelMessageContentKind& kind) {
  switch (kind.kind()) {
    case Kind::text:
      return "";
    case Kind::image:
      return "图片预览";
    case Kind::multiImage:
      return "点击查看多图";
    case Kind::quote:
      return "引用内容";
    case Kind::audio:
      return "语音消息";
    case Kind::location:
      return "位置信息";
    case Kind::file:
      return "文件";
    case Kind::composite:
      return "聊天记录";
    case Kind::video:
      return "点击查看视频";
    case Kind::contact:
      return "联系人名片";
    case Kind::link:
      return "链接内容";
    case Kind::richNotification:
      return "通知内容";
    case Kind::articles:
      return "文章内容";
    case Kind::streamingTextGenerating:
    case Kind::streamingTextGenerated:
      return "文本生成";
    case Kind::notDelivered:
      return "消息未送达";
    case Kind::meetingMinutes:
      return "会议纪要内容";
    case Kind::transcription:
      return "语音转写内容";
    case Kind::call:
    case Kind::multiCallOngoing:
      // No call to tell the state of: the pill reads its title alone.
      return "";
    case Kind::poll:
      return "投票内容";
    case Kind::schedule:
      return "日程安排";
    case Kind::redPacket:
      return "红包消息";
    case Kind::sticker:
      return "动态表情";
    case Kind::system:
      return "系统消息";
    case Kind::deleted:
      return "消息已被删除";
    case Kind::recalled:
      return "消息已被撤回";
    case Kind::custom:
      return "自定义消息";
  }
  return "";
}

// Looks at the two ends first, so ordinary text is not parsed, and lets the parser decide the
// rest. A digest like "[语音]" has matching brackets but does not parse, so it stays a text, while
// "[1]" counts as JSON.
bool QuorvelMessageContentTexts::isRawJSON(const std::string& text) {
  const std::string trimmed = QuorvelText::trimWhitespace(text);
  // Guards front() and back(), which must not be called on an empty string. The shortest object or
  // array has two characters.
  if (trimmed.size() < 2) return false;
  const char first = trimmed.front(), last = trimmed.back();
  if (!((first == '{' && last == '}') || (first == '[' && last == ']'))) return false;
  // The last argument turns exceptions off: bad input comes back as a discarded value, which the
  // next line tests.
  const nlohmann::json parsed = nlohmann::json::parse(trimmed, nullptr, false);
  return !parsed.is_discarded() && (parsed.is_object() || parsed.is_array());
}

bool QuorvelMessageContentTexts::isTyped(const QuorvelMessageContentKind& kind) {
  const Kind k = kind.kind();
  return k == Kind::text || k == Kind::quote || k == Kind::streamingTextGenerating ||
         k == Kind::streamingTextGenerated;
}

// The order of the checks matters: typed kinds leave first, then files, and only what remains is
// tested for being hollow, JSON or blank.
std::string QuorvelMessageContentTexts::shownDigest(const QuorvelMessage& message,
                                                    const QuorvelMessageContentKind& kind) {
  std::string digest = message.digest().value_or("");
  // Leaving before the JSON check keeps a message whose typed text is {"a":1} as it was written.
  if (isTyped(kind)) return digest;
  // Goes by the content's class and not by the kind. The line is rebuilt from the cleaned name, so
  // "a.pdf" gives "[文件]:a.pdf" and the content's own digest is not used.
  if (const auto* file = as<QuorvelFileMessageContent>(message)) {
    const std::string name = safeFileName(*file);
    return name.empty() ? "[文件]" : "[文件]:" + name;
  }
  // A blank digest is replaced only for system lines; for another kind that is neither hollow nor
  // JSON it is returned blank.
  if (isHollow(message) || isRawJSON(digest) ||
      (kind.kind() == Kind::system && QuorvelText::trimWhitespace(digest).empty())) {
    return neutralText(kind);
  }
  return digest;
}
