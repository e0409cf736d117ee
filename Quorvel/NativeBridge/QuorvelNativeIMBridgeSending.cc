// The sends of the native bridge: one per content kind, the typing signal and
// forwarding. Plain kinds reach the IM service on the main thread; media
// kinds check there, then write and scale their files and hand the message
// over on a global queue. What runs off the main thread never touches the
// bridge: it carries the IM service, the conversation and the blocks, and
// comes back to the main thread for every completion and for any step that
// needs the bridge again.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelQuoteInfo.h"
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"
#include "Quorvel/Model/QuorvelStickerMessageContent.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/Model/QuorvelTypingMessageContent.h"
#include "Quorvel/Model/QuorvelUtilities.h"
#include "Quorvel/Model/QuorvelVideoMessageContent.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_drawing.h"
#include "platform/media/files/video_frame.h"

namespace {

namespace dispatch = platform::dispatch;
namespace uikit = platform::uikit;
using Completion = QuorvelNativeIMBridge::Completion;
using Progress = QuorvelNativeIMBridge::Progress;
using dispatch::QualityOfService;

// Goes out inside the content as the composite's title, so a change here changes what is sent, not
// only what this side shows.
constexpr char kForwardTitle[] = "转发消息";
constexpr char kStickerFolder[] = "Sticker";
constexpr char kFilesFolder[] = "Files";
// The sticker picture: its square, the emoji's size and the box it is drawn in.
constexpr uikit::CGSize kStickerSize{256, 256};
constexpr double kStickerFontSize = 168;
// Full width, rows 34 to 223, since 34 + 190 = 224. That leaves 34 clear rows above and 32 below,
// and the tests accept no painted pixel in either strip.
constexpr uikit::CGRect kStickerTextRect{0, 34, 256, 190};
// The still of a video: 60 ticks of a 600 timescale.
constexpr std::chrono::duration<double> kVideoStillTime(60.0 / 600.0);

// Completes inside the call, on the calling thread, so it belongs on the main thread; a worker
// uses refuseOnMain instead. The completion may be empty. The tests see this refusal as code -1,
// and it bypasses the failure reporter.
void refuseSend(const Completion& completion) {
  if (completion)
    completion(QuorvelNativeIMError::operationFailed(QuorvelNativeIMError::kLocalRefusal));
}

// A refusal found off the main thread still completes on it.
void refuseOnMain(Completion completion) {
  dispatch::MainQueue().Async([completion = std::move(completion)] { refuseSend(completion); });
}

// Turns a completion into the service's success block: both numbers are dropped and nullopt stands
// for success. The error block of the same send holds its own copy of the completion.
QuorvelIMService::SendSuccessBlock succeeded(Completion completion) {
  return [completion = std::move(completion)](int64_t, int64_t) {
    if (completion) completion(std::nullopt);
  };
}

// Everything a media send needs once it left the main thread.
struct MediaSend {
  // Not owned. Copies of this struct wait on global queues, so the service has to outlive them,
  // even when the bridge is already gone.
  QuorvelIMService* im = nullptr;
  std::shared_ptr<QuorvelConversation> conversation;
  QuorvelIMService::ErrorBlock onError;
  Progress progress;
  Completion completion;

  // Const because the queued blocks hold their copy as const, so members are copied out and not
  // moved. A null content is refused through the main queue, whatever thread this runs on, and
  // reaches neither the service nor the reporter.
  void send(const std::shared_ptr<QuorvelMessageContent>& content) const {
    if (content == nullptr) return refuseOnMain(completion);
    im->sendMedia(conversation, content, succeeded(completion),
                  QuorvelNativeIMBridge::uploadProgress(progress), onError);
  }
};

// Gathers what the worker needs, so that the queued block holds no reference to the bridge.
// Callers check the service for null first; nothing here does, and send uses it unchecked.
MediaSend prepareMedia(const QuorvelNativeIMBridge& bridge,
                       std::shared_ptr<QuorvelConversation> conversation,
                       const QuorvelNetworkFailureKind& kind, Progress progress,
                       Completion completion) {
  MediaSend media;
  media.im = bridge.imService();
  media.conversation = std::move(conversation);
  // This takes a copy of the completion and so has to come before the move into media.completion.
  // The other way round the failure handler would be built around a moved-from function.
  media.onError =
      QuorvelNetworkFailureReporter::failureHandler(bridge.failureReporter(), kind, completion);
  media.progress = std::move(progress);
  media.completion = std::move(completion);
  return media;
}

void sendPlain(const QuorvelNativeIMBridge& bridge, const QuorvelConversationItem& item,
               const std::shared_ptr<QuorvelMessageContent>& content,
               const QuorvelNetworkFailureKind& kind, Completion completion) {
  // A statement of its own because the arguments of one call have no fixed order: the move into
  // succeeded could otherwise happen before the copy made here, leaving errors with a moved-from
  // completion.
  auto onError =
      QuorvelNetworkFailureReporter::failureHandler(bridge.failureReporter(), kind, completion);
  bridge.imService()->send(QuorvelNativeIMBridge::makeConversation(item), content,
                           succeeded(std::move(completion)), std::move(onError));
}

// What follows the last "/" once trailing ones are gone; empty for a path of
// slashes only.
std::string lastPathComponent(const std::string& path) {
  // For "a/b//" the last character that is no slash is at 2 and the slash before it at 1, so start
  // is 2 and the result is substr(2, 1), "b".
  const size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return std::string();
  const size_t slash = path.rfind('/', end);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end + 1 - start);
}

// The whole file; absent when it cannot be read (a folder cannot).
std::optional<std::string> readWholeFile(const std::string& path) {
  std::error_code ec;
  // The overload with an error code returns false for a missing path instead of throwing on the
  // worker. The kind is checked first because opening a folder as a stream succeeds on some
  // systems.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration. An empty file gives an empty string and not nullopt, so callers that mind have to
  // test for it.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Says only that something is there, a folder included; whether it is usable shows when the
// content is made. A failed lookup counts as missing.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

// The name must be relative: joining with an absolute path drops the folder altogether. Both
// callers pass a bare file name.
std::string inFolder(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

QuorvelIMService::ProgressBlock QuorvelNativeIMBridge::uploadProgress(Progress progress) {
  return [progress = std::move(progress)](int64_t sent, int64_t total) {
    // With a total of 0 or less there is no fraction to give, so the report is dropped.
    if (!progress || total <= 0) return;
    // Converted before dividing, since 50 / 100 in integers would be 0 and not 0.5. The clamp
    // keeps odd counts in range: 150 of 100 gives 1.0 and -5 of 100 gives 0.0.
    progress(std::clamp(double(sent) / double(total), 0.0, 1.0));
  };
}

std::shared_ptr<QuorvelConversation> QuorvelNativeIMBridge::makeConversation(
    const QuorvelConversationItem& item) {
  // Types 0 to 3 pass through and anything else becomes 0, so 3 stays 3 while 4 and -1 both turn
  // into 0. The send then goes ahead as type 0 instead of being refused.
  const int64_t type =
      item.conversationType >= 0 && item.conversationType <= 3 ? item.conversationType : 0;
  return QuorvelConversation::initWithConversationType(type, item.targetId, 0);
}

void QuorvelNativeIMBridge::sendText(const QuorvelConversationItem& item, const std::string& text,
                                     int64_t mentionType,
                                     const std::vector<std::string>& mentionedUserIds,
                                     const std::optional<QuorvelQuotePreview>& quote,
                                     Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  auto content = std::make_shared<QuorvelTextMessageContent>(text);
  content->mentionType = static_cast<QuorvelMentionType>(mentionType);
  // For other types the list is dropped, so a caller may pass ids left over from an earlier
  // choice: with type 2 and three ids the message carries none.
  if (content->mentionType == QuorvelMentionType::users)
    content->mentionedUserIds = mentionedUserIds;
  if (quote) {
    content->quoteInfo = QuorvelQuoteInfo::initWithMessageUid(
        quote->messageUid, quote->senderUserId, quote->senderDisplayName, quote->messageDigest);
  }
  sendPlain(*this, item, content, quorvel_failure::kMessageSend, std::move(completion));
}

void QuorvelNativeIMBridge::sendLink(const QuorvelConversationItem& item,
                                     const QuorvelLinkPreview& preview, Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  auto content = std::make_shared<QuorvelLinkMessageContent>();
  content->title = preview.title;
  content->contentDigest = preview.summary;
  content->url = preview.urlString;
  content->thumbnailURL = preview.thumbnailURL;
  sendPlain(*this, item, content, quorvel_failure::kLinkSend, std::move(completion));
}

void QuorvelNativeIMBridge::sendPoll(const QuorvelConversationItem& item, const QuorvelPoll& poll,
                                     Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  sendPlain(*this, item, QuorvelPollMessageContent::init(poll), quorvel_failure::kPollSend,
            std::move(completion));
}

void QuorvelNativeIMBridge::sendPollVote(const QuorvelConversationItem& item,
                                         const std::string& pollId,
                                         const std::vector<int64_t>& selectedOptionIndexes,
                                         Completion completion) {
  // The id is what ties the vote to its poll, so a vote without one is refused before anything is
  // sent.
  if (imService_ == nullptr || pollId.empty()) return refuseSend(completion);
  auto content = std::make_shared<QuorvelPollVoteMessageContent>();
  content->pollId = pollId;
  // Going through a set sorts the indexes and removes repeats, so {2, 0, 2} is sent as {0, 2}. An
  // empty selection is not refused and goes out as an empty list.
  const std::set<int64_t> chosen(selectedOptionIndexes.begin(), selectedOptionIndexes.end());
  content->selectedOptionIndexes.assign(chosen.begin(), chosen.end());
  sendPlain(*this, item, content, quorvel_failure::kPollVoteSend, std::move(completion));
}

void QuorvelNativeIMBridge::sendSchedule(const QuorvelConversationItem& item,
                                         const QuorvelSchedule& schedule, Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  auto content = std::make_shared<QuorvelScheduleMessageContent>();
  content->schedule = schedule;
  sendPlain(*this, item, content, quorvel_failure::kScheduleSend, std::move(completion));
}

void QuorvelNativeIMBridge::sendLocation(const QuorvelConversationItem& item,
                                         const std::string& title,
                                         const std::shared_ptr<uikit::UIImage>& thumbnail,
                                         double latitude, double longitude, Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  // The coordinate is filled by position, latitude first; swapped values would still compile.
  // Unlike sendImage, this send does not refuse a null picture.
  auto content = std::make_shared<QuorvelLocationMessageContent>(
      QuorvelCoordinate{latitude, longitude}, title, thumbnail);
  sendPlain(*this, item, content, quorvel_failure::kLocationSend, std::move(completion));
}

void QuorvelNativeIMBridge::sendContactCard(const QuorvelConversationItem& item,
                                            const QuorvelContactItem& contact,
                                            const std::optional<std::string>& senderUserId,
                                            Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  // Passing false reads what is stored without asking the server. The result is null for a user
  // that is not known here.
  std::shared_ptr<QuorvelUserInfo> user = imService_->getUserInfo(contact.userId, false);
  auto content = std::make_shared<QuorvelCardMessageContent>();
  content->cardType = 0;
  content->targetId = contact.userId;
  // The login name wins if there is one. A known "carol" with username "carol.w" is sent as
  // "carol.w"; an unknown user, or one whose username is absent or empty, is sent under the id.
  content->name =
      user && user->username && !user->username->empty() ? *user->username : contact.userId;
  content->displayName = contact.displayName;
  // The picture comes from the user record, not from contact.avatarURL, and is not set for an
  // unknown user.
  if (user) content->avatar = user->avatar;
  content->senderUserId = senderUserId;
  sendPlain(*this, item, content, quorvel_failure::kContactSend, std::move(completion));
}

void QuorvelNativeIMBridge::forwardMessagesAsComposite(const QuorvelDisplayMessage& message,
                                                       const QuorvelConversationItem& target,
                                                       Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  std::shared_ptr<QuorvelMessage> stored;
  // The local id has precedence, and the uid is read only when there is no positive local id. A
  // local id that finds nothing is refused; it does not fall back to the uid.
  if (message.messageId > 0) {
    stored = imService_->getMessage(message.messageId);
  } else if (message.messageUid > 0) {
    stored = imService_->getMessageByUid(message.messageUid);
  } else {
    return refuseSend(completion);
  }
  if (stored == nullptr || stored->content == nullptr) return refuseSend(completion);
  auto content = std::make_shared<QuorvelCompositeMessageContent>();
  content->title = kForwardTitle;
  content->messages = {stored};
  content->loaded = true;
  sendPlain(*this, target, content, quorvel_failure::kMessageForward, std::move(completion));
}

void QuorvelNativeIMBridge::sendTyping(const QuorvelConversationItem& item) {
  if (imService_ == nullptr) return;
  // Does not go through sendPlain, because that would pass a failure to the reporter; the empty
  // blocks let a failed typing signal drop silently.
  imService_->send(
      makeConversation(item), QuorvelTypingMessageContent::init(QuorvelTypingType::text),
      [](int64_t, int64_t) {}, [](int) {});
}

void QuorvelNativeIMBridge::sendImage(const QuorvelConversationItem& item,
                                      const std::shared_ptr<uikit::UIImage>& picture,
                                      Progress progress, Completion completion) {
  if (imService_ == nullptr || picture == nullptr) return refuseSend(completion);
  MediaSend media = prepareMedia(*this, makeConversation(item), quorvel_failure::kImageSend,
                                 std::move(progress), std::move(completion));
  // Looked up before queueing and handed over as a pointer, so the clock has to live at least as
  // long as the queued block.
  const dispatch::Clock* clock = &dispatch::MainQueue().clock();
  dispatch::GlobalQueue(QualityOfService::kUserInitiated).Async([media, picture, clock] {
    media.send(QuorvelImageMessageContent::init(picture, *clock));
  });
}

void QuorvelNativeIMBridge::sendImageData(const QuorvelConversationItem& item,
                                          const std::string& data, Progress progress,
                                          Completion completion) {
  if (imService_ == nullptr || data.empty()) return refuseSend(completion);
  MediaSend media = prepareMedia(*this, makeConversation(item), quorvel_failure::kImageDataSend,
                                 std::move(progress), std::move(completion));
  const dispatch::Clock* clock = &dispatch::MainQueue().clock();
  dispatch::GlobalQueue(QualityOfService::kUserInitiated).Async([media, data, clock] {
    std::shared_ptr<uikit::UIImage> picture = uikit::ImageForScreen(data);
    if (picture == nullptr) return refuseOnMain(media.completion);
    media.send(QuorvelImageMessageContent::init(picture, *clock));
  });
}

void QuorvelNativeIMBridge::sendImageFile(const QuorvelConversationItem& item,
                                          const std::string& filePath, Progress progress,
                                          Completion completion) {
  // The bridge must be owned by a shared_ptr. Otherwise this weak pointer is empty and the send
  // ends in a refusal after the file was read.
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  // The service is not checked before queueing, so even a bridge without one answers only after
  // the read. Being mutable lets the block move its captures into the second one instead of
  // copying them.
  dispatch::GlobalQueue(QualityOfService::kUserInitiated)
      .Async([weak, item, filePath, progress = std::move(progress),
              completion = std::move(completion)]() mutable {
        std::optional<std::string> bytes = readWholeFile(filePath);
        dispatch::MainQueue().Async([weak, item = std::move(item), bytes = std::move(bytes),
                                     progress = std::move(progress),
                                     completion = std::move(completion)] {
          if (!bytes) return refuseSend(completion);
          // Locked only here on the main thread: a strong reference held on the worker could be
          // the last one and destroy the bridge there.
          auto self = weak.lock();
          if (self == nullptr || self->imService_ == nullptr) return refuseSend(completion);
          // From here on it is an ordinary data send, so its failures are reported under
          // kImageDataSend and the bytes make a second trip to a worker to be decoded.
          self->sendImageData(item, *bytes, progress, completion);
        });
      });
}

void QuorvelNativeIMBridge::sendEmojiSticker(const QuorvelConversationItem& item,
                                             const std::string& emoji, Progress progress,
                                             Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  // Qt draws text on the main thread; the rest goes to the queue.
  std::shared_ptr<uikit::UIImage> picture = uikit::DrawTextInImage(
      emoji, kStickerSize, uikit::UIFont::systemFont(kStickerFontSize), kStickerTextRect);
  if (picture == nullptr) return refuseSend(completion);
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  dispatch::GlobalQueue(QualityOfService::kUserInitiated)
      .Async([weak, item, picture, progress = std::move(progress),
              completion = std::move(completion)]() mutable {
        std::optional<std::string> png = uikit::UIImagePNGRepresentation(*picture);
        if (!png) return refuseOnMain(std::move(completion));
        // A fresh UUID gives each sticker its own file, so sending the same emoji twice does not
        // overwrite the file that the earlier message points to.
        const std::string path =
            inFolder(QuorvelUtilities::getDocumentPathWithComponent(kStickerFolder),
                     "sticker-" + platform::foundation::NewUuidString() + ".png");
        if (!platform::foundation::WriteFileAtomically(path, *png)) {
          return refuseOnMain(std::move(completion));
        }
        // Queued only after the write, because sendStickerFile refuses a path where nothing
        // exists. That method also checks the service, so this block checks only the bridge.
        dispatch::MainQueue().Async([weak, item = std::move(item), path,
                                     progress = std::move(progress),
                                     completion = std::move(completion)] {
          auto self = weak.lock();
          if (self == nullptr) return refuseSend(completion);
          self->sendStickerFile(item, path, progress, completion);
        });
      });
}

void QuorvelNativeIMBridge::sendStickerFile(const QuorvelConversationItem& item,
                                            const std::string& filePath, Progress progress,
                                            Completion completion) {
  if (imService_ == nullptr || !fileExists(filePath)) return refuseSend(completion);
  MediaSend media = prepareMedia(*this, makeConversation(item), quorvel_failure::kStickerSend,
                                 std::move(progress), std::move(completion));
  dispatch::GlobalQueue(QualityOfService::kUserInitiated).Async([media, filePath] {
    media.send(QuorvelStickerMessageContent::initFrom(filePath));
  });
}

void QuorvelNativeIMBridge::sendStickerContent(
    const std::string& filePath, const std::shared_ptr<QuorvelConversation>& conversation,
    Progress progress, Completion completion) {
  // Takes a finished conversation and builds the content on the calling thread, without a look at
  // whether the file exists. A null conversation is refused at once, a null content through the
  // main queue.
  if (imService_ == nullptr || conversation == nullptr) return refuseSend(completion);
  prepareMedia(*this, conversation, quorvel_failure::kStickerSend, std::move(progress),
               std::move(completion))
      .send(QuorvelStickerMessageContent::initFrom(filePath));
}

void QuorvelNativeIMBridge::sendVideo(const QuorvelConversationItem& item,
                                      const std::string& filePath, Progress progress,
                                      Completion completion) {
  if (imService_ == nullptr || !fileExists(filePath)) return refuseSend(completion);
  MediaSend media = prepareMedia(*this, makeConversation(item), quorvel_failure::kVideoSend,
                                 std::move(progress), std::move(completion));
  // The still is taken at 60 / 600 = 0.1 seconds, on the worker. The tests find the given path
  // itself in the message, so the video has to stay in place after the call.
  dispatch::GlobalQueue(QualityOfService::kUserInitiated).Async([media, filePath] {
    // Without a readable frame the video goes without its still.
    media.send(QuorvelVideoMessageContent::contentPath(
        filePath, platform::media::CopyVideoFrame(filePath, kVideoStillTime)));
  });
}

void QuorvelNativeIMBridge::sendVoice(const QuorvelConversationItem& item,
                                      const std::string& filePath, int64_t durationSeconds,
                                      Progress progress, Completion completion) {
  if (imService_ == nullptr || !fileExists(filePath)) return refuseSend(completion);
  MediaSend media = prepareMedia(*this, makeConversation(item), quorvel_failure::kAudioSend,
                                 std::move(progress), std::move(completion));
  dispatch::GlobalQueue(QualityOfService::kUserInitiated).Async([media, filePath, durationSeconds] {
    media.send(QuorvelAudioMessageContent::initWithFileURL(filePath, durationSeconds));
  });
}

void QuorvelNativeIMBridge::sendFile(const QuorvelConversationItem& item,
                                     const std::string& fileName, const std::string& data,
                                     Progress progress, Completion completion) {
  if (imService_ == nullptr) return refuseSend(completion);
  // A name that names a folder or climbs out of one would leave Files.
  const std::string name = lastPathComponent(fileName);
  // Stripping alone is not enough: "../../x" becomes "x" and may be kept, but "dir/.." leaves
  // "..", "a/./" leaves "." and "/" leaves nothing.
  if (name.empty() || name == "." || name == "..") return refuseSend(completion);
  // Read before queueing, so the prefix tells when the send was asked for, not when the worker
  // wrote. At 1700000000123 the file "a.pdf" is stored as "1700000000123-a.pdf".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      dispatch::MainQueue().clock().WallNow().time_since_epoch())
                      .count();
  const std::string stored = std::to_string(ms) + "-" + name;
  MediaSend media = prepareMedia(*this, makeConversation(item), quorvel_failure::kFileSend,
                                 std::move(progress), std::move(completion));
  dispatch::GlobalQueue(QualityOfService::kUtility).Async([media, stored, name, data] {
    const std::string path =
        inFolder(QuorvelUtilities::getDocumentPathWithComponent(kFilesFolder), stored);
    if (!platform::foundation::WriteFileAtomically(path, data)) {
      return refuseOnMain(media.completion);
    }
    // The prefix keeps the stored files apart; the name both sides show is
    // the file's own.
    std::shared_ptr<QuorvelFileMessageContent> content =
        QuorvelFileMessageContent::initFromPath(path);
    content->name = name;
    media.send(content);
  });
}

void QuorvelNativeIMBridge::sendFileAtURL(const QuorvelConversationItem& item,
                                          const std::string& filePath, const std::string& name,
                                          Progress progress, Completion completion) {
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  dispatch::GlobalQueue(QualityOfService::kUtility)
      .Async([weak, item, filePath, name, progress = std::move(progress),
              completion = std::move(completion)]() mutable {
        std::optional<std::string> bytes = readWholeFile(filePath);
        dispatch::MainQueue().Async([weak, item = std::move(item), name = std::move(name),
                                     bytes = std::move(bytes), progress = std::move(progress),
                                     completion = std::move(completion)] {
          // An empty file is refused here; sendFile itself does not look at the length.
          if (!bytes || bytes->empty()) return refuseSend(completion);
          auto self = weak.lock();
          if (self == nullptr || self->imService_ == nullptr) return refuseSend(completion);
          // The shown name comes from name and not from filePath. sendFile strips it again, which
          // changes nothing for a bare name.
          self->sendFile(item, lastPathComponent(name), *bytes, progress, completion);
        });
      });
}
