// Sending text and link messages, and the rules every send shares: the
// connection gate, the work count behind isWorking, no message in the lists
// before the IM service has stored it, and the result task that reloads the
// conversation and sets the error text.
#include <utility>

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/AppShell/Loaders/QuorvelLinkPreviewLoader.h"
#include "Quorvel/Model/QuorvelQuoteInfo.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/SessionStore/QuorvelMainQueueCheck.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/whitespace.h"
#include "platform/http/http_message.h"

namespace {

// Compared exactly with connectionState. canRetryFailedMessage holds the same text as its own
// literal, so the two have to change together.
constexpr const char* kConnected = "正常连接";
// The page request's own limit; the loader's session bounds the whole
// transfer as well.
constexpr auto kLinkPreviewRequestTimeout = std::chrono::milliseconds(2500);

}  // namespace

// Has to run before beginWork: a refused send sets the error text and answers the completion with
// -1, but raises no count that would need lowering.
bool QuorvelSessionStore::passesSendConnectionGate(const QuorvelIMCompletion& completion) {
  if (connectionState.get() == kConnected) return true;
  errorMessage.set("IM 服务尚未连接");
  if (completion) completion(-1, true);
  return false;
}

// Each call needs one endWork, which the result tasks make. Missing it would leave isWorking set.
void QuorvelSessionStore::beginWork() {
  ++worksUnderWay_;
  showWork();
}

void QuorvelSessionStore::endWork() {
  // Stops at zero, so an extra call cannot push the count below it and hide the next send.
  if (worksUnderWay_ > 0) --worksUnderWay_;
  showWork();
}

// Sends and logins are counted apart but shown as one flag: with one of each under way, the end of
// the send leaves 0 + 1 and the flag stays set.
void QuorvelSessionStore::showWork() { isWorking.set(worksUnderWay_ + loginsUnderWay_ > 0); }

// Types 0 to 3 pass through; a value outside them, such as 7 or -1, is sent as type 0.
std::shared_ptr<QuorvelConversation> QuorvelSessionStore::sendConversation(
    const QuorvelConversationItem& conversation) {
  const int64_t type = conversation.conversationType >= 0 && conversation.conversationType <= 3
                           ? conversation.conversationType
                           : 0;
  return QuorvelConversation::initWithConversationType(type, conversation.targetId, 0);
}

// Call it when the send starts, because the current session is noted here and the answer is
// checked against it later. The callback holds the store weakly and copies the rest of what it
// needs.
QuorvelIMCompletion QuorvelSessionStore::sendResult(
    const QuorvelConversationItem& conversation, SendRules rules, QuorvelIMCompletion completion,
    std::shared_ptr<QuorvelProgressThrottle> progress) {
  return [weak = weak_from_this(), session = sessionGeneration_.current(), conversation,
          rules = std::move(rules), completion = std::move(completion),
          progress](int64_t code, bool failed) {
    runSendResult(weak, session, conversation, rules, completion, progress, code, failed);
  };
}

// Decides whether an answer may still touch the store; applySendResult does the changes. The
// parameters are values because a coroutine may outlive the caller's references.
QuorvelSessionStore::Task QuorvelSessionStore::runSendResult(
    std::weak_ptr<QuorvelSessionStore> weak, QuorvelSessionGeneration::Value session,
    QuorvelConversationItem conversation, SendRules rules, QuorvelIMCompletion completion,
    std::shared_ptr<QuorvelProgressThrottle> progress, int64_t code, bool failed) {
  // Done before the store is looked at, so the gate closes even if the store is gone or its
  // session has ended.
  if (progress) progress->close();
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  if (!store) {
    // Without a store only sends that ask for it get their answer. When just the session has
    // ended, the completion is called regardless of the rules.
    if (rules.completesWithoutStore && completion) completion(code, failed);
    co_return;
  }
  if (!store->isCurrentSession(session)) {
    if (completion) completion(code, failed);
    co_return;
  }
  store->applySendResult(conversation, rules, completion, code, failed);
}

// Applies the outcome according to the rules of the send. The counts go down first and the state
// change is posted last, so observers of that post see the count, draft and error text already
// settled.
void QuorvelSessionStore::applySendResult(const QuorvelConversationItem& conversation,
                                          const SendRules& rules,
                                          const QuorvelIMCompletion& completion, int64_t code,
                                          bool failed) {
  QuorvelAssertOnMainQueue();
  // The rule has to match what the sender did: it may be set only if beginWork was called, and
  // isUpload only if an upload was begun.
  if (rules.countsAsWork) endWork();
  if (rules.isUpload) endUpload(conversation);
  // A failed message leaves the draft alone, so the words can be sent again.
  if (!failed && rules.emptiesDraftOnSuccess) draft.set("");
  if (!failed || rules.reloadsOnFailure) loadMessages(conversation, std::nullopt, false, false);
  // failureText ends with an opening bracket that is closed here: "消息发送失败（" with code 5 becomes
  // "消息发送失败（5）".
  if (failed) errorMessage.set(rules.failureText + std::to_string(code) + "）");
  if (completion) completion(code, failed);
  postStateDidChange();
}

// Hands the content to the IM service and returns what its send returns; the retry code takes a
// value above zero to mean that the message was stored. Exactly one of the two callbacks is
// expected to pass its outcome to result.
int64_t QuorvelSessionStore::sendContent(QuorvelIMServiceInterface& im,
                                         const std::shared_ptr<QuorvelConversation>& conversation,
                                         const std::shared_ptr<QuorvelMessageContent>& content,
                                         const std::string& failureKey,
                                         const std::string& failurePrefix,
                                         QuorvelIMCompletion result) {
  // Held weakly, like the store, so that a pending send keeps neither of them alive.
  std::weak_ptr<QuorvelNativeIMBridgeInterface> bridge = nativeIM_;
  return im.send(
      conversation, content,
      [weak = weak_from_this(), conversation, content, result](int64_t messageUid,
                                                               int64_t timestamp) {
        if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) {
          store->keepSentChatroomMessage(conversation, content, messageUid, timestamp);
        }
        // Called even when the store is gone; the task behind result decides what is still to be
        // done.
        result(0, false);
      },
      [bridge, failureKey, failurePrefix, result](int32_t code) {
        // The failure is reported under the caller's key, with the code added to the prefix, as in
        // "Core send error=5".
        if (std::shared_ptr<QuorvelNativeIMBridgeInterface> b = bridge.lock()) {
          b->reportNetworkFailure(failureKey, failurePrefix + std::to_string(code));
        }
        result(code, true);
      });
}

// Sends the trimmed draft. A blank draft is dropped silently, before the connection is checked, so
// it causes no error text even while offline.
void QuorvelSessionStore::sendTextMessage(const QuorvelConversationItem& conversation,
                                          const std::optional<QuorvelQuotePreview>& quote,
                                          int64_t mentionType,
                                          const std::vector<std::string>& mentionedUserIds) {
  QuorvelAssertOnMainQueue();
  const std::string text = platform::foundation::TrimmingWhitespaceAndNewlines(draft.get());
  if (text.empty()) return;
  if (!passesSendConnectionGate({})) return;
  beginWork();
  postStateDidChange();

  SendRules rules;
  rules.failureText = "消息发送失败（";
  rules.emptiesDraftOnSuccess = true;
  // Built before the IM service is looked up, so a missing service ends through the same path: the
  // work count drops and the error text shows -1.
  QuorvelIMCompletion result = sendResult(conversation, rules, {});
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return result(-1, true);

  auto content = std::make_shared<QuorvelTextMessageContent>(text);
  content->mentionType = static_cast<QuorvelMentionType>(mentionType);
  // Only a mention of listed users names anybody; "everybody" sends no list.
  if (mentionType == static_cast<int64_t>(QuorvelMentionType::users)) {
    content->mentionedUserIds = mentionedUserIds;
  }
  if (quote) {
    content->quoteInfo = QuorvelQuoteInfo::initWithMessageUid(
        quote->messageUid, quote->senderUserId, quote->senderDisplayName, quote->messageDigest);
  }
  sendContent(*im, sendConversation(conversation), content, "message_send",
              "Core send error=", std::move(result));
}

// Sends a link with a preview of its page. The work count covers the page request as well as the
// send, so isWorking stays set from the tap until the IM service answers.
void QuorvelSessionStore::sendLinkMessage(const std::string& url,
                                          const QuorvelConversationItem& conversation) {
  if (!passesSendConnectionGate({})) return;
  beginWork();
  postStateDidChange();

  // The preview is taken to the bridge on the main queue; a store gone by
  // then sends nothing, nor one whose session has ended meanwhile.
  SendRules rules;
  rules.failureText = "链接消息发送失败（";
  rules.emptiesDraftOnSuccess = true;
  // The one way out for both routes, with or without a page request. It carries its own result
  // callback, so either route ends the work begun above.
  std::function<void(const QuorvelLinkPreview&)> send =
      [weak = weak_from_this(), session = sessionGeneration_.current(), conversation,
       result = sendResult(conversation, rules, {})](const QuorvelLinkPreview& preview) {
        std::shared_ptr<QuorvelSessionStore> store = weak.lock();
        if (!store) return;
        // Ends through result, where runSendResult finds the same stale session and leaves the new
        // session's counts alone.
        if (!store->isCurrentSession(session)) return result(-1, true);
        store->nativeIM_->sendLink(preview, conversation, result);
      };

  // Made up front because it serves both as the preview of addresses that are not fetched and as
  // the fallback for a page that gives none.
  const QuorvelLinkPreview fallback = QuorvelLinkPreviewLoader::fallbackPreview(url);
  std::optional<QuorvelURLParts> parts = QuorvelURLSplit(url);
  // Only http and https pages can be requested; other addresses go out at once, without waiting.
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return send(fallback);

  platform::http::HttpRequest request;
  request.url = url;
  request.method = "GET";
  request.idleTimeout = kLinkPreviewRequestTimeout;
  platform::dispatch::Queue* main = &platform::dispatch::MainQueue();
  // Whatever becomes of the request, the link goes out: a failed, slow or
  // non-HTML answer gives the preview of the address alone.
  QuorvelLinkPreviewLoader::shared().session().dataTask(
      std::move(request), [main, fallback, send](platform::http::HttpResult answer) {
        std::optional<std::string> data;
        std::optional<platform::http::HttpResponse> response;
        // On failure both values stay empty, which leaves finishLoad with only the fallback to
        // send.
        if (answer.ok()) {
          data = std::move(answer.body);
          response = std::move(answer.response);
        }
        // The answer may arrive off the main queue, so the queue is passed along for the send,
        // which reads the store and its session.
        QuorvelLinkPreviewLoader::finishLoad(data, response, fallback, send, *main);
      });
}
