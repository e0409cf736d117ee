#include "Quorvel/NativeBridge/QuorvelMessageContentTexts.h"

#include <cstdio>

#include "Quorvel/Model/QuorvelArticlesMessageContent.h"
#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelCallContents.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelMeetingMinutesMessageContent.h"
#include "Quorvel/Model/QuorvelNotDeliveredMessageContent.h"
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelTranscriptionMessageContent.h"

namespace {

using Kind = QuorvelMessageContentKind::Case;

template <typename T>
const T* as(const QuorvelMessage& message) {
  return dynamic_cast<const T*>(message.content.get());
}

// The first present field (an empty text counts as present), else |fixed|.
std::string firstPresent(std::initializer_list<const std::optional<std::string>*> fields,
                         const char* fixed) {
  for (const auto* field : fields) {
    if (field != nullptr && *field) return **field;
  }
  return fixed;
}

std::string digestOr(const QuorvelMessage& message, const char* fixed) {
  return message.digest().value_or(fixed);
}

// "%.1f KB" below 1024 KB, else "%.1f MB".
std::string fileSize(int64_t bytes) {
  const double kb = static_cast<double>(bytes) / 1024.0;
  char text[64];
  if (kb < 1024.0) {
    std::snprintf(text, sizeof text, "%.1f KB", kb);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", kb / 1024.0);
  }
  return text;
}

}  // namespace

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
      return quote ? quote->senderDisplayName : "引用消息";
    case Kind::audio:
      return "语音消息";
    case Kind::location:
      return "位置消息";
    case Kind::file: {
      const auto* file = as<QuorvelFileMessageContent>(message);
      return file ? firstPresent({&file->name}, "文件") : "文件";
    }
    case Kind::composite: {
      const auto* composite = as<QuorvelCompositeMessageContent>(message);
      return composite ? firstPresent({&composite->title}, "聊天记录") : "聊天记录";
    }
    case Kind::video:
      return "视频消息";
    case Kind::contact: {
      const auto* card = as<QuorvelCardMessageContent>(message);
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
      return kind.customText();
  }
  return "";
}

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
      if (audio && audio->duration > 0) return std::to_string(audio->duration) + " 秒";
      return digestOr(message, "语音消息");
    }
    case Kind::location: {
      const auto* place = as<QuorvelLocationMessageContent>(message);
      return place && place->title && !place->title->empty() ? *place->title : "位置信息";
    }
    case Kind::file: {
      const auto* file = as<QuorvelFileMessageContent>(message);
      return file && file->size > 0 ? fileSize(file->size) : "文件";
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
        return "包含 " + std::to_string(articles->subArticles.size() + 1) + " 篇文章";
      }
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
      if (call == nullptr) return "通话";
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
      return digestOr(message, "自定义消息");
  }
  return "";
}
