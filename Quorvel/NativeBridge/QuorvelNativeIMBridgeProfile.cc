// The group and profile operations of the native bridge: muting members,
// creating a group with its creation notice, the own display name and avatar,
// and the uploads of the avatar picture and of a story's media. Their answers
// arrive on the main thread, where the name and avatar caches are kept in
// step with what was changed.
#include <utility>

#include "Quorvel/Model/QuorvelText.h"
#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "platform/foundation/uuid.h"

namespace {

using Completion = QuorvelNativeIMBridge::Completion;
using TextCompletion = QuorvelNativeIMBridge::TextCompletion;
using TextResult = QuorvelNativeIMResult<std::string>;

constexpr char kCreationTip[] = "创建群聊";
constexpr int64_t kGroupTypeNormal = 0;
constexpr int64_t kCreationNotifyLine = 0;

// Answers at once, inside the caller's own call, so a completion can run before the operation
// returns. A missing completion is allowed.
void refuse(const Completion& completion) {
  if (completion) {
    completion(QuorvelNativeIMError::operationFailed(QuorvelNativeIMError::kLocalRefusal));
  }
}
// The same refusal for operations that answer with text: a failed result with the local code and
// no value.
void refuse(const TextCompletion& completion) {
  if (completion) completion(TextResult::failure(QuorvelNativeIMError::kLocalRefusal));
}

// The failure handler's completion for an operation that answers with text.
QuorvelNetworkFailureReporter::Completion failedWithText(TextCompletion completion) {
  // The reporter's handler wants a completion that takes an error, so this one turns it into a
  // text result. Only the code is carried over.
  return [completion = std::move(completion)](const QuorvelNativeIMError& error) {
    if (completion) completion(TextResult::failure(error.code));
  };
}

}  // namespace

void QuorvelNativeIMBridge::setGroupMembersMuted(const std::string& groupId,
                                                 const std::vector<std::string>& memberUserIds,
                                                 bool muted, Completion completion) {
  // Blank ids are dropped, not refused: {"  u1 \n", "", "u2"} mutes u1 and u2, while a list of
  // blanks ends up empty and is refused below.
  std::vector<std::string> members;
  for (const std::string& id : memberUserIds) {
    std::string trimmed = QuorvelText::trimWhitespace(id);
    if (!trimmed.empty()) members.push_back(std::move(trimmed));
  }
  // The group id is trimmed for this test alone; the service gets it as given.
  if (imService_ == nullptr || QuorvelText::trimWhitespace(groupId).empty() || members.empty()) {
    return refuse(completion);
  }
  // The empty list and the null pointer mean that no notice goes with the change, unlike a group's
  // creation. Failures go straight to the completion and not through the failure reporter.
  imService_->setGroupMemberMute(
      groupId, members, muted, {}, nullptr,
      [completion] {
        if (completion) completion(std::nullopt);
      },
      [completion](int code) {
        if (completion) completion(QuorvelNativeIMError::operationFailed(code));
      });
}

void QuorvelNativeIMBridge::createGroup(const std::string& name,
                                        const std::vector<std::string>& memberUserIds,
                                        TextCompletion completion) {
  auto notice = std::make_shared<QuorvelTipNotificationContent>();
  notice->tip = kCreationTip;
  if (imService_ == nullptr) return refuse(completion);
  // The answer may come after the bridge is gone. A weak reference does not keep it alive until
  // then, and the completion gets its answer either way.
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  imService_->createGroup(
      std::nullopt, name, std::nullopt, kGroupTypeNormal, memberUserIds, {kCreationNotifyLine},
      notice,
      [weak, name, completion](const std::string& groupId) {
        // This has to come before the cache is touched, or the name would be filed under an empty
        // id. The caller hears a local refusal and not a success without a usable id.
        if (groupId.empty()) return refuse(completion);
        if (auto self = weak.lock()) {
          // The service was sent the name as typed; only the cached copy is trimmed. "  Team  "
          // answered with "g9" is kept as g9 → "Team", while a blank name or one equal to the new
          // id is not kept, the same rule as for names that are looked up.
          const std::string trimmed = QuorvelText::trimWhitespace(name);
          if (!trimmed.empty() && trimmed != groupId) {
            self->groupNamesById_[groupId] = trimmed;
            // Raised with the cache write, as in updateMyAvatar; a write to either map needs both
            // steps.
            ++self->namesVersion_;
          }
        }
        if (completion) completion(TextResult::success(groupId));
      },
      [completion](int code) {
        if (completion) completion(TextResult::failure(code));
      });
}

void QuorvelNativeIMBridge::updateMyDisplayName(const std::string& name, Completion completion) {
  const std::string trimmed = QuorvelText::trimWhitespace(name);
  // A session is required here because the id of its user is needed for the fetch after the
  // change.
  if (trimmed.empty() || imService_ == nullptr || currentUserId_.empty()) {
    return refuse(completion);
  }
  // The user whose name changed, even if the session ends before the answer.
  QuorvelIMService* im = imService_;
  const std::string user = currentUserId_;
  im->modifyMyInfo(
      {{QuorvelIMService::kProfileDisplayName, trimmed}},
      [im, user, completion] {
        // Fetched again from the server; the stored answer is not needed.
        im->getUserInfo(user, true);
        if (completion) completion(std::nullopt);
      },
      QuorvelNetworkFailureReporter::failureHandler(
          reporter_, quorvel_failure::kModifyMyDisplayName, completion));
}

void QuorvelNativeIMBridge::updateMyAvatar(const std::optional<std::string>& avatarURL,
                                           Completion completion) {
  // No session is asked for at this point; the success callback looks for one before it caches
  // anything.
  if (!avatarURL || avatarURL->empty() || imService_ == nullptr) return refuse(completion);
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  const std::string url = *avatarURL;
  imService_->modifyMyInfo(
      {{QuorvelIMService::kProfileAvatar, url}},
      [weak, url, completion] {
        auto self = weak.lock();
        // Without a signed-in user there is no key to cache under, but the change was accepted, so
        // the completion still reports success.
        if (self && !self->currentUserId_.empty()) {
          // Written only once the server has accepted the change, so a failed one leaves the
          // earlier URL in place.
          self->userAvatarsById_[self->currentUserId_] = url;
          ++self->namesVersion_;
        }
        if (completion) completion(std::nullopt);
      },
      QuorvelNetworkFailureReporter::failureHandler(reporter_, quorvel_failure::kModifyMyAvatar,
                                                    completion));
}

void QuorvelNativeIMBridge::uploadMyAvatar(const std::string& jpeg, Progress progress,
                                           Completion completion) {
  if (imService_ == nullptr || jpeg.empty()) return refuse(completion);
  // A fresh UUID gives each upload its own file name, so a new picture does not share one with an
  // earlier upload.
  const std::string fileName = "quorvel-avatar-" + platform::foundation::NewUuidString() + ".jpg";
  std::weak_ptr<QuorvelNativeIMBridge> weak = weak_from_this();
  imService_->uploadMedia(
      fileName, jpeg, QuorvelIMService::kMediaAvatar,
      [weak, completion](const std::string& url) {
        // The change of avatar decides the outcome; without the bridge it
        // cannot be made. An empty URL is refused there.
        auto self = weak.lock();
        if (self == nullptr) return refuse(completion);
        // The completion is handed on and not called here, so it runs once, with the result of the
        // last step reached. A failure is likewise reported under the step that failed: the upload
        // here, the change there.
        self->updateMyAvatar(url, completion);
      },
      uploadProgress(std::move(progress)),
      QuorvelNetworkFailureReporter::failureHandler(reporter_, quorvel_failure::kUploadMyAvatar,
                                                    completion));
}

void QuorvelNativeIMBridge::uploadStoryMedia(const std::string& data, const std::string& fileName,
                                             QuorvelStoryContentType type, Progress progress,
                                             TextCompletion completion) {
  if (imService_ == nullptr || data.empty()) return refuse(completion);
  // Only video is sent as video; every other story type, text included, goes up as an image.
  imService_->uploadMedia(
      fileName, data,
      type == QuorvelStoryContentType::video ? QuorvelIMService::kMediaVideo
                                             : QuorvelIMService::kMediaImage,
      [completion](const std::string& url) {
        // An upload that succeeds without a URL is refused locally. It is not reported, since the
        // reporter is attached to the failure callback alone.
        if (url.empty()) return refuse(completion);
        if (completion) completion(TextResult::success(url));
      },
      uploadProgress(std::move(progress)),
      QuorvelNetworkFailureReporter::failureHandler(reporter_, quorvel_failure::kUploadStoryMedia,
                                                    failedWithText(completion)));
}
