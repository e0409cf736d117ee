// Storing what the server delivers: pushed, pulled and history messages all
// pass through here, so de-duplication by uid, the conversation's time and
// the recall and delete notices are handled in one place.
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "core/log/qlogger.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/conversation_times.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/notice_authority.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

namespace {

constexpr const char* kReceivedMessageStorageTag = "";
constexpr int32_t kRecallNotice = 80;
constexpr int32_t kDeleteNotice = 81;

bool IsNotice(int32_t contentType) {
  return contentType == kRecallNotice || contentType == kDeleteNotice;
}

// The uid a notice acts on: the whole text must be a decimal number of at
// least 1 within 64 bits.
bool ParseNoticeUid(const std::string& text, int64_t& uid) {
  const char* first = text.data();
  const char* last = first + text.size();
  int64_t value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc() || end != last || value < 1) return false;
  uid = value;
  return true;
}

// One call of the routine: its transaction (when it began one) and its
// outputs. A batch caller's transaction is joined, never ended here.
class ReceivedMessageWriter {
 public:
  ReceivedMessageWriter(TMessage& result, const std::string& currentUser, bool& failed,
                        bool returnStoredTarget, std::vector<MessageNotice>* notices,
                        ConversationTimes* times, UnstoredUids* unstored)
      : result_(result),
        current_user_(currentUser),
        failed_(failed),
        return_stored_target_(returnStoredTarget),
        notices_(notices),
        times_(times),
        unstored_(unstored) {}
  ~ReceivedMessageWriter() { Abandon(); }
  ReceivedMessageWriter(const ReceivedMessageWriter&) = delete;
  ReceivedMessageWriter& operator=(const ReceivedMessageWriter&) = delete;

  // False when an own transaction was wanted and could not begin.
  bool Begin(bool store) {
    DB2* db = DB2::Instance();
    if (!store || result_.conversationType == kConversationTypeChatroom || !db->IsOpened() ||
        db->IsInTransaction()) {
      return true;
    }
    if (!db->BeginTransaction()) return false;
    own_ = true;
    return true;
  }

  int StoreMessage(bool store);
  int ApplyNotice();

 private:
  // Applies a recall or delete that waited for |uid| to the row |id|, when its
  // operator may change that message.
  bool ApplyPending(int64_t uid, int64_t id);
  // The pulled |result_| is the server's copy of this device's own send |id|
  // whose answer was lost or has not come yet: the sender's row takes the uid
  // and time and reads sent, and nothing new is reported. |pending|: a
  // notice waits for the uid.
  int TakeOwnSend(int64_t id, bool pending);
  // Raises the conversation's time to the message's, now or (in a batch
  // caller's transaction) with the batch.
  bool MoveConversationTime();

  // Commits an own transaction; a failed commit is rolled back and flagged.
  bool Finish() {
    if (!own_) return true;
    own_ = false;
    DB2* db = DB2::Instance();
    if (db->CommitTransaction()) return true;
    db->RollbackTransaction();
    failed_ = true;
    return false;
  }
  void Abandon() {
    if (!own_) return;
    own_ = false;
    DB2::Instance()->RollbackTransaction();
  }
  int Fail() {
    failed_ = true;
    Abandon();
    return 0;
  }

  TMessage& result_;
  const std::string& current_user_;
  bool& failed_;
  const bool return_stored_target_;
  std::vector<MessageNotice>* notices_;
  ConversationTimes* times_;
  UnstoredUids* unstored_;
  bool own_ = false;
};

int ReceivedMessageWriter::StoreMessage(bool store) {
  if (!store) {
    result_.messageId = 0;
    return 1;
  }
  MessageDB* db = MessageDB::Instance();
  const int64_t uid = result_.messageUid;
  // Nearly every message of a pull is new and has no notice waiting: one
  // look-up tells both, and the stored row is read only when there is one.
  MessageDB::ReceivedUid known;
  if (uid > 0 && unstored_ != nullptr && unstored_->Take(uid)) {
    known.ok = true;
  } else if (uid > 0) {
    known = db->LookUpReceivedUid(uid);
    if (!known.ok) return Fail();
  }
  if (known.id > 0) {
    TMessage stored = db->GetMessageByUid(uid);
    if (stored.messageId > 0) {
      // A second delivery: a newer (or undated) copy refreshes the content,
      // but a recalled or deleted message stays a notice.
      if (!IsNotice(stored.content.type) && (result_.timestamp < 1 || stored.timestamp < 1 ||
                                             result_.timestamp >= stored.timestamp)) {
        if (!db->UpdateMessageContentByUid(uid, result_.content)) return Fail();
        TMessage reread = db->GetMessageByUid(uid);
        if (reread.messageId > 0) stored = reread;
      }
      result_.messageId = stored.messageId;
      if (return_stored_target_) {
        result_ = stored;
        return Finish() ? 1 : 0;
      }
      Finish();
      return 0;  // a known message is never reported twice
    }
  }

  if (uid > 0 && result_.direction == kMessageDirectionSend) {
    const int64_t own = db->FindUnacknowledgedSend(result_);
    if (own > 0) return TakeOwnSend(own, known.pending);
  }

  // The look-up above found no row for the uid inside this transaction.
  const int64_t id = db->InsertNewMessage(result_);
  result_.messageId = id;  // the store leaves a chatroom message's id unset
  if (id <= 0 && result_.conversationType != kConversationTypeChatroom) {
    // 0: a content type that is not stored, and not reported either.
    if (id < 0) return Fail();
    Abandon();
    return 0;
  }
  if (id > 0) {
    if (known.pending && !ApplyPending(uid, id)) return Fail();
    if (!MoveConversationTime()) return Fail();
  }
  return Finish() ? 1 : 0;
}

bool ReceivedMessageWriter::MoveConversationTime() {
  // A batch caller keeps the times of its open transaction and writes each
  // conversation's newest once, before it commits.
  if (times_ != nullptr && !own_ && DB2::Instance()->IsInTransaction()) {
    times_->Raise(result_.conversationType, result_.target, result_.line, result_.timestamp);
    return true;
  }
  return MessageDB::Instance()->UpdateConversationTimestamp(
      result_.conversationType, result_.target, result_.line, result_.timestamp);
}

bool ReceivedMessageWriter::ApplyPending(int64_t uid, int64_t id) {
  TMessageContent notice;
  std::string operatorId;
  bool applied = false;
  // The notice waited without knowing whose message it names; only now can
  // its operator be checked.
  const TMessage& arrived = result_;
  auto mayApply = [&arrived, this](int32_t, const std::string& op) {
    bool allowed = MayRecallOrDelete(arrived, op, current_user_);
    if (!allowed) {
      qwarn(kReceivedMessageStorageTag)
          .TSF("PROTO -> pending notice for uid %0 by %1 refused", arrived.messageUid, op);
    }
    return allowed;
  };
  if (!MessageDB::Instance()->ApplyPendingMessageState(uid, id, notice, operatorId, applied,
                                                       mayApply)) {
    return false;
  }
  if (applied) {
    result_.content = notice;
    if (!return_stored_target_) StnCallBack::AddNotice(notices_, notice.type, operatorId, uid);
  }
  return true;
}

int ReceivedMessageWriter::TakeOwnSend(int64_t id, bool pending) {
  MessageDB* db = MessageDB::Instance();
  const int64_t uid = result_.messageUid;
  qinfo(kReceivedMessageStorageTag)
      .TSF("PROTO -> uid %0 is the server's copy of the send stored as %1", uid, id);
  if (!db->TakeServerCopy(id, uid, result_.timestamp)) return Fail();
  result_.messageId = id;
  if (pending && !ApplyPending(uid, id)) return Fail();
  if (!MoveConversationTime()) return Fail();
  if (return_stored_target_) {
    result_ = db->GetMessageById(id);
    if (!Finish()) return 0;
    return result_.messageId > 0 ? 1 : 0;
  }
  Finish();
  return 0;  // the sender's own message, already shown as such
}

int ReceivedMessageWriter::ApplyNotice() {
  int64_t targetUid = 0;
  if (!ParseNoticeUid(result_.content.binaryContent, targetUid)) {
    Abandon();
    return 0;
  }
  // What the notice does to its target, or keeps for it, a later message of
  // the batch with that uid has to find.
  if (unstored_ != nullptr) unstored_->Forget(targetUid);
  MessageDB* db = MessageDB::Instance();
  // The operator is whoever sent the notice; the text it carries is only a
  // claim, so a recall names its sender wherever it ends up: in the changed
  // target, in a history load's answer, or stored as a message of its own.
  const std::string operatorId = result_.from;
  const int32_t noticeType = result_.content.type;
  if (noticeType == kRecallNotice) result_.content.content = operatorId;
  TMessage target = db->GetMessageByUid(targetUid);
  if (target.messageId < 1) {
    if (!db->SaveMessageState(targetUid, noticeType, operatorId, result_.timestamp)) {
      return Fail();
    }
    if (!Finish()) return 0;
    return return_stored_target_ ? 1 : 0;
  }

  if (!MayNoticeChange(result_, target, current_user_)) {
    qwarn(kReceivedMessageStorageTag)
        .TSF("PROTO -> notice %0 for uid %1 by %2 refused, kept as a message", noticeType,
             targetUid, operatorId);
    return StoreMessage(true);
  }

  if (IsNotice(target.content.type)) {
    if (return_stored_target_) {
      result_ = target;
      return Finish() ? 1 : 0;
    }
    Abandon();
    return 0;
  }

  result_.messageId = target.messageId;
  if (!db->UpdateMessageContent(target.messageId, result_.content)) return Fail();
  if (return_stored_target_) {
    result_ = db->GetMessageById(target.messageId);
    if (!Finish()) return 0;
    return result_.messageId > 0 ? 1 : 0;
  }
  StnCallBack::AddNotice(notices_, noticeType, operatorId, targetUid);
  Finish();
  return 0;
}

}  // namespace

int StnCallBack::StoreReceivedMessage(const Message& message, TMessage& result, bool store,
                                      const std::string& currentUser, bool* errorFlag,
                                      bool returnStoredTarget, std::vector<MessageNotice>* notices,
                                      ConversationTimes* times, UnstoredUids* unstored) {
  bool unused = false;
  bool& failed = errorFlag != nullptr ? *errorFlag : unused;
  failed = false;
  result = MessageFromPB(message, currentUser);

  ReceivedMessageWriter writer(result, currentUser, failed, returnStoredTarget, notices, times,
                               unstored);
  if (!writer.Begin(store)) {
    failed = true;
    return 0;
  }
  if (IsNotice(result.content.type)) return writer.ApplyNotice();
  return writer.StoreMessage(store);
}

void StnCallBack::AddNotice(std::vector<MessageNotice>* notices, int32_t contentType,
                            const std::string& operatorUserId, int64_t messageUid) {
  if (notices == nullptr) return;
  notices->push_back(MessageNotice{contentType, operatorUserId, messageUid});
}

}  // namespace core::stn
