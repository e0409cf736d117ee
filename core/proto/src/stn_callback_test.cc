/*
 * Drives StnCallBack the way the transport does: tasks are encoded with Req2Buf, answered through
 * Buf2Resp and finished with OnTaskEnd, and the tests compare what the callbacks recorded. Publish
 * callbacks delete themselves, so their results go into an outcome struct that must outlive them.
 * The hub deletes the protocol's tasks in OnTaskEnd, so each test ends the ones it creates and
 * does not touch them afterwards. The session generation is shared by the whole process and
 * decides whether a task is reported or canceled. The remaining tests cover the status mapping,
 * message notices, the sync reset and concurrent use.
 */
#include "core/proto/src/stn_callback.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/proto/src/Proto/protocol_session.h"
#include "core/proto/src/business/mqtt_disconnect_task.h"
#include "core/proto/src/business/mqtt_puback_task.h"
#include "core/proto/src/business/mqtt_publish_task.h"
#include "core/proto/src/business/session_generation.h"

namespace core::stn {
namespace {

// What a publish callback was told; the callback itself is gone afterwards.
struct StnCallbackOutcome {
  // Counts every kind of report together, so a failure that follows a publish shows up as 2 even
  // though only the last kind is kept.
  int calls = 0;
  std::string kind;  // "published", "failure", "canceled"
  std::string bytes;
  int code = 0;
  bool deleted = false;
};

// Publishing and failing delete the object here, while canceling leaves that to the base class;
// the tests expect the deletion in all three cases.
class RecordingCallback : public MQTTPublishCallback {
 public:
  explicit RecordingCallback(StnCallbackOutcome* outcome) : outcome_(outcome) {}
  // Writes through the outcome pointer, so the task must have had its report before the outcome
  // goes out of scope.
  ~RecordingCallback() override { outcome_->deleted = true; }

  void onPublished(const unsigned char* data, size_t len) override {
    Record("published");
    // Copied by length, because the payload may hold zero bytes, and before the delete, because
    // outcome_ is a member.
    outcome_->bytes.assign(reinterpret_cast<const char*>(data), len);
    delete this;
  }
  void onPublishFailure(int error_code) override {
    Record("failure");
    outcome_->code = error_code;
    delete this;
  }
  void onPublishCanceled() override {
    Record("canceled");
    // Comes last because the object may be gone when the base call returns.
    MQTTPublishCallback::onPublishCanceled();
  }

 private:
  void Record(const char* kind) {
    ++outcome_->calls;
    outcome_->kind = kind;
  }
  StnCallbackOutcome* outcome_;
};

// Compresses in a single deflate call; |window_bits| selects the wrapper around the data, zlib or
// gzip.
std::string Deflate(const std::string& in, int window_bits) {
  z_stream stream{};
  EXPECT_EQ(Z_OK, deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8,
                               Z_DEFAULT_STRATEGY));
  // One call with Z_FINISH reaches Z_STREAM_END only if the whole result fits, so the buffer takes
  // zlib's upper bound plus some slack.
  std::string out(deflateBound(&stream, in.size()) + 32, '\0');
  // The cast is needed because next_in is not const by default; deflate only reads the input.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
  // Cuts the buffer from its upper bound to the bytes really written; leftover zeros would
  // otherwise follow the stream in the answer.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

constexpr int kZlibHeader = 15;
// The largest window, 15, plus 16, which tells zlib to write a gzip header and trailer.
constexpr int kGzipHeader = 31;

// A text long enough that the output has to grow several times.
std::string LongText() {
  std::string text;
  // Each piece is 7 bytes, so the text has 14000; the digits repeat every 7 pieces, which makes
  // the compressed form far smaller than the output.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 7) + ";";
  return text;
}

void Put(AutoBuffer& buffer, const std::string& bytes) { buffer.Write(bytes.data(), bytes.size()); }

std::string Bytes(const AutoBuffer& buffer) {
  return std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length());
}

// Every test gets a hub of its own, with no handlers or callbacks installed, but the generation
// moves on from test to test and is not restored.
class StnCallBackTest : public ::testing::Test {
 protected:
  // Past the first login, so a recorded generation can be stale.
  void SetUp() override { NextSessionGeneration(); }

  // The returned task is owned by nobody until it is passed to End, where the hub deletes it.
  MQTTPublishTask* NewPublish(StnCallbackOutcome* outcome, bool stale = false) {
    auto* task = new MQTTPublishTask(new RecordingCallback(outcome));
    task->topic = "MS";
    // Any generation that is neither 0 nor the current one is stale, so a later number serves as
    // well as an older one.
    if (stale) task->session_generation = CurrentSessionGeneration() + 1000;
    return task;
  }

  // Returns the hub's verdict on the answer and leaves the task alive; the caller still has to end
  // it.
  int Answer(MQTTPublishTask* task, const std::string& answer) {
    AutoBuffer in;
    AutoBuffer extend;
    Put(in, answer);
    int error_code = 0;
    return hub_.Buf2Resp(task->taskid, task, in, extend, error_code, kChannelLong);
  }

  // The hub deletes protocol tasks in this call, so |task| must not be used afterwards unless its
  // command belongs to someone else.
  void End(Task* task, int error_type, int error_code) {
    hub_.OnTaskEnd(task->taskid, task, error_type, error_code);
  }

  StnCallBack hub_;
};

TEST_F(StnCallBackTest, AnswerFormsReachThePublishCallbackOnce) {
  const std::string text = LongText();
  std::string truncated = Deflate(text, kZlibHeader);
  // Half a stream starts correctly and only lacks its end, unlike the corrupt case, which is wrong
  // from its first byte.
  truncated.resize(truncated.size() / 2);
  struct Case {
    const char* name;
    // Answers holding a zero byte are built with an explicit length, since a plain literal would
    // stop there. The three bytes 00 0A 02, for example, must publish 0A 02.
    std::string answer;
    bool stale;
    std::string kind;
    std::string bytes;
    int code;
    int handle;
  } cases[] = {
      {"success with payload", std::string("\x00\x0A\x02", 3), false, "published", "\x0A\x02", 0,
       0},
      {"success without payload", std::string("\x00", 1), false, "published", "", 0, 0},
      {"failure code", "\x05", false, "failure", "", 5, 0},
      {"failure code 254", "\xFE", false, "failure", "", 254, 0},
      {"empty answer", "", false, "failure", "", kErrorCodeDecodeFailure, 0},
      {"zlib compressed", "\xFF" + Deflate(text, kZlibHeader), false, "published", text, 0, 0},
      {"gzip compressed", "\xFF" + Deflate(text, kGzipHeader), false, "published", text, 0, 0},
      {"corrupt compressed body", "\xFF" + std::string("not a stream"), false, "failure", "",
       kErrorCodeDecodeFailure, 0},
      {"truncated compressed body", "\xFF" + truncated, false, "failure", "",
       kErrorCodeDecodeFailure, 0},
      {"compressed marker alone", "\xFF", false, "failure", "", kErrorCodeDecodeFailure, 0},
      {"stale task", std::string("\x00\x0A", 2), true, "canceled", "", 0, kTaskFailHandleTaskEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StnCallbackOutcome outcome;
    MQTTPublishTask* task = NewPublish(&outcome, c.stale);
    // A failure code still returns 0, because the server did answer and the callback has been
    // told; only the stale task returns something else.
    EXPECT_EQ(c.handle, Answer(task, c.answer));
    // Has to be checked before End, which deletes the task.
    EXPECT_TRUE(task->done);
    // The transport ends every task; a failure now must not reach the callback again.
    End(task, kEctEnDecode, -1);
    EXPECT_EQ(1, outcome.calls);
    EXPECT_EQ(c.kind, outcome.kind);
    EXPECT_EQ(c.bytes, outcome.bytes);
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_TRUE(outcome.deleted);
  }
}

// A nonzero code reaches the callback unchanged, such as -3 or 12. Code 0 would tell it nothing,
// so it becomes the decode failure, even when the transport reports no error but no answer came.
TEST_F(StnCallBackTest, TaskEndsReportWhatNoAnswerReported) {
  struct Case {
    const char* name;
    bool stale;
    int error_type;
    int error_code;
    std::string kind;
    int code;
  } cases[] = {
      {"transport error", false, kEctSocket, -3, "failure", -3},
      {"server error", false, kEctServer, 12, "failure", 12},
      {"failure without a code", false, kEctLocal, 0, "failure", kErrorCodeDecodeFailure},
      {"ended unanswered without an error", false, kEctOK, 0, "failure", kErrorCodeDecodeFailure},
      {"stale task", true, kEctSocket, -3, "canceled", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StnCallbackOutcome outcome;
    End(NewPublish(&outcome, c.stale), c.error_type, c.error_code);
    EXPECT_EQ(1, outcome.calls);
    EXPECT_EQ(c.kind, outcome.kind);
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_TRUE(outcome.deleted);
  }
}

TEST_F(StnCallBackTest, TaskOfTheFirstSessionIsNeverStale) {
  StnCallbackOutcome outcome;
  MQTTPublishTask* task = NewPublish(&outcome);
  task->session_generation = 0;
  // Moves the session on once more, so that only the special meaning of 0 lets the task through.
  NextSessionGeneration();
  EXPECT_EQ(0, Answer(task, std::string("\x00\x01", 2)));
  End(task, kEctOK, 0);
  EXPECT_EQ("published", outcome.kind);
  EXPECT_EQ("\x01", outcome.bytes);
}

TEST_F(StnCallBackTest, TaskStartedBeforeALoginIsCanceledWithoutReport) {
  StnCallbackOutcome outcome;
  MQTTPublishTask* task = NewPublish(&outcome);
  AutoBuffer body;
  AutoBuffer extend;
  int error_code = 0;
  EXPECT_TRUE(hub_.Req2Buf(task->taskid, task, body, extend, error_code, kChannelLong));
  // The login falls between request and answer: the task was current when it was encoded and is
  // stale when answered, so even a success answer cancels it.
  NextSessionGeneration();
  EXPECT_EQ(kTaskFailHandleTaskEnd, Answer(task, std::string("\x00", 1)));
  // The callback has already been canceled, so this end may only free the task; a second report
  // would raise the count to 2.
  End(task, kEctEnDecode, 0);
  EXPECT_EQ(1, outcome.calls);
  EXPECT_EQ("canceled", outcome.kind);
  EXPECT_TRUE(outcome.deleted);
}

TEST_F(StnCallBackTest, Req2BufFillsTopicAndRequestByTaskType) {
  Conversation conversation;
  conversation.target_id = "group-1";
  conversation.conversation_type = 1;
  const std::string encoded = conversation.serializeToPBData();
  // An empty encoding would look the same as a request that was never written.
  ASSERT_FALSE(encoded.empty());

  struct Case {
    const char* name;
    Task* task;
    bool sent;
    std::string body;
    std::string extend;
  };
  // Declared before the tasks because their callbacks write here when the loop ends them.
  StnCallbackOutcome unused[3];
  auto raw = NewPublish(&unused[0]);
  raw->raw_body = "raw bytes";
  auto with_request = NewPublish(&unused[1]);
  // Set beside a request object to show that the object wins over the raw bytes.
  with_request->raw_body = "ignored";
  with_request->request = std::make_unique<Conversation>(conversation);
  auto stale = NewPublish(&unused[2], true);
  // The flag 1 is expected as the single byte 01 in the topic buffer.
  auto* disconnect = new MQTTDisconnectTask(1);
  // Accepted for sending although the hub writes to neither buffer.
  auto* puback = new MQTTPubAckTask(77);
  Case cases[] = {
      {"raw publish", raw, true, "MS", "raw bytes"},
      {"publish with a request object", with_request, true, "MS", encoded},
      {"stale publish", stale, false, "", ""},
      {"disconnect", disconnect, true, "\x01", ""},
      {"puback", puback, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoBuffer body;
    AutoBuffer extend;
    int error_code = 0;
    EXPECT_EQ(c.sent, hub_.Req2Buf(c.task->taskid, c.task, body, extend, error_code, kChannelLong));
    EXPECT_EQ(c.body, Bytes(body));
    EXPECT_EQ(c.extend, Bytes(extend));
    End(c.task, kEctEnDecode, -1);
  }
  // The stale publish was canceled; the two current ones failed with the error.
  EXPECT_EQ("failure", unused[0].kind);
  EXPECT_EQ("failure", unused[1].kind);
  EXPECT_EQ("canceled", unused[2].kind);
}

// Keeps copies of the id and the code instead of the task, which the hub deletes once OnTaskEnd
// returns.
class RecordingUploads : public UploadTaskHandler {
 public:
  bool Req2Buf(Task*, AutoBuffer& body, AutoBuffer&, int&, int) override {
    body.Write("upload", 6);
    return true;
  }
  int Buf2Resp(Task*, const AutoBuffer& answer, const AutoBuffer&, int&, int) override {
    answer_ = Bytes(answer);
    return 0;
  }
  void OnTaskEnd(Task* task, int, int error_code) override {
    ended_.push_back(task->taskid);
    codes_.push_back(error_code);
  }
  std::string answer_;
  std::vector<uint32_t> ended_;
  std::vector<int> codes_;
};

Task* NewUploadTask() {
  auto* task = new Task();
  task->cmdid = kUploadCmdId;
  // Points back at the task itself, the same pointer the tests pass to the hub as user context.
  task->user_context = task;
  return task;
}

TEST_F(StnCallBackTest, UploadTasksGoToTheirHandlerAndAreDeletedAtTheirEnd) {
  AutoBuffer body;
  AutoBuffer extend;
  AutoBuffer answer;
  Put(answer, "key");
  int error_code = 0;

  // Without a handler they are refused, and still freed when they end.
  Task* orphan = NewUploadTask();
  // The same |body| is used again below and must then hold just "upload", so a refusal must not
  // write to it.
  EXPECT_FALSE(hub_.Req2Buf(orphan->taskid, orphan, body, extend, error_code, kChannelShort));
  EXPECT_EQ(kTaskFailHandleTaskEnd,
            hub_.Buf2Resp(orphan->taskid, orphan, answer, extend, error_code, kChannelShort));
  End(orphan, kEctLocal, 0);

  RecordingUploads uploads;
  // The hub keeps a bare pointer and outlives |uploads|, so no upload task may reach it after this
  // test body.
  hub_.SetUploadTaskHandler(&uploads);
  Task* task = NewUploadTask();
  // Saved now because the task no longer exists when the ids are compared.
  uint32_t id = task->taskid;
  EXPECT_TRUE(hub_.Req2Buf(id, task, body, extend, error_code, kChannelShort));
  EXPECT_EQ("upload", Bytes(body));
  EXPECT_EQ(0, hub_.Buf2Resp(id, task, answer, extend, error_code, kChannelShort));
  EXPECT_EQ("key", uploads.answer_);
  End(task, kEctHttp, 404);
  EXPECT_EQ(std::vector<uint32_t>{id}, uploads.ended_);
  EXPECT_EQ(std::vector<int>{404}, uploads.codes_);
}

TEST_F(StnCallBackTest, TasksOfOtherCommandsAreLeftToTheirOwner) {
  Task foreign;
  // Outside both the upload command, 20, and the MQTT range, 11 to 15.
  foreign.cmdid = 99;
  foreign.user_context = &foreign;
  EXPECT_EQ(0, hub_.OnTaskEnd(foreign.taskid, &foreign, kEctOK, 0));  // not deleted: on the stack
}

// Records status reports and whether the route was asked for before each.
class StatusLog : public ConnectionStatusCallback, public RouteRequester {
 public:
  void onConnectionStatusChanged(int status) override {
    events.push_back("status " + std::to_string(status));
  }
  void RequestRoute(bool force) override { events.push_back(force ? "route forced" : "route"); }
  // Route requests and status reports share one list, so comparing it also checks their order.
  std::vector<std::string> events;
};

// An empty event list means the value is ignored: nothing is reported and the status stays at its
// initial -2.
TEST_F(StnCallBackTest, LongLinkStatusMapsToTheImStatus) {
  struct Case {
    int longlink;
    std::vector<std::string> events;
    int status;
  } cases[] = {
      {-1, {"status -1"}, -1},
      {0, {}, -2},
      {1, {"status -1"}, -1},
      {kServerFailed, {"status -1"}, -1},
      {kConnecting, {"status 0"}, 0},
      {kConnected, {}, -2},  // waits for the identify answer
      {kServerDown, {"route forced", "status -4"}, -4},
      {6, {}, -2},
      {-2, {}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longlink);
    // A new hub for each case, since the status of the previous one would otherwise carry over.
    StnCallBack hub;
    StatusLog log;
    hub.SetConnectionStatusCallback(&log);
    hub.SetRouteRequester(&log);
    // The overall status says connected in every case, which shows that only the long-link value
    // counts.
    hub.ReportNetConnectInfo(kConnected, c.longlink);
    EXPECT_EQ(c.events, log.events);
    EXPECT_EQ(c.status, hub.connection_status());
  }
}

TEST_F(StnCallBackTest, EveryStatusSetIsReportedAndCallbacksMayCallBackIn) {
  struct Reentrant : ConnectionStatusCallback {
    void onConnectionStatusChanged(int status) override {
      seen.push_back(status);
      seen.push_back(hub->connection_status());
      // With a lock that is not recursive, this call would deadlock.
      hub->SetGetSettingCallback(nullptr);  // takes the lock the hub holds now
    }
    StnCallBack* hub = nullptr;
    std::vector<int> seen;
  } reentrant;
  reentrant.hub = &hub_;
  EXPECT_EQ(kConnectionStatusLogout, hub_.connection_status());
  hub_.SetConnectionStatusCallback(&reentrant);
  hub_.SetConnectionStatus(kConnectionStatusConnected);
  hub_.SetConnectionStatus(kConnectionStatusConnected);
  // Each report adds two values, the argument and the status read back inside the callback. Four
  // 2s therefore show that the status is stored before the report, that repeating it reports
  // again, and that installing the callback reports nothing.
  EXPECT_EQ((std::vector<int>{2, 2, 2, 2}), reentrant.seen);

  // Without a route requester a route failure is still reported.
  hub_.SetConnectionStatus(kConnectionStatusServerDown);
  EXPECT_EQ(-4, reentrant.seen.back());
}

TEST_F(StnCallBackTest, RecallsAndDeletesAreReportedInOrderAndOthersSkipped) {
  struct Recorder : ReceiveMessageCallback {
    void onReceiveMessage(const std::vector<TMessage>&, bool) override {}
    void onRecallMessage(const std::string& who, int64_t uid) override {
      events.push_back("recall " + who + " " + std::to_string(uid));
    }
    void onDeleteMessage(const std::string& who, int64_t uid) override {
      events.push_back("delete " + who + " " + std::to_string(uid));
    }
    std::vector<std::string> events;
  } recorder;
  hub_.NotifyRecalledAndDeleted({{80, "a", 1}});  // no callback yet: swallowed
  hub_.SetReceiveMessageCallback(&recorder);
  // 80 is a recall and 81 a delete; the entry of type 1 in the middle must neither be reported nor
  // stop the ones after it.
  hub_.NotifyRecalledAndDeleted({{80, "a", 1}, {81, "b", 2}, {1, "c", 3}, {80, "d", 4}});
  EXPECT_EQ((std::vector<std::string>{"recall a 1", "delete b 2", "recall d 4"}), recorder.events);
}

TEST_F(StnCallBackTest, ResetSyncStateLoadsTheHeadsAndClearsEveryStream) {
  SyncState& sync = hub_.sync_state();
  hub_.SetServerDeltaTime(400, 100);
  sync.messages.in_flight = true;
  sync.messages.retries = 4;
  sync.reads.in_flight = true;
  // Ahead of the stored head, as if a pull were still due; the reset must bring it back to 6.
  sync.chatroom.target_head = 99;
  sync.group_application_version = 12;

  // Five different heads, so that a head loaded into the wrong stream is noticed.
  hub_.ResetSyncState({.message = 5, .chatroom = 6, .setting = 7, .delivery = 8, .read = 9});

  EXPECT_EQ(0, hub_.server_delta_time());
  struct Expect {
    const SyncStream* stream;
    int64_t head;
  } expects[] = {{&sync.messages, 5},
                 {&sync.chatroom, 6},
                 {&sync.settings, 7},
                 {&sync.deliveries, 8},
                 {&sync.reads, 9}};
  for (const Expect& e : expects) {
    EXPECT_EQ(e.head, e.stream->local_head);
    EXPECT_EQ(e.head, e.stream->target_head);
    EXPECT_FALSE(e.stream->in_flight);
    EXPECT_EQ(0, e.stream->retries);
  }
  EXPECT_EQ(0, sync.group_application_version);
}

TEST(StnCallBackThreads, StatusReportsReachWhicheverCallbackIsInstalled) {
  struct Counter : ConnectionStatusCallback {
    void onConnectionStatusChanged(int) override { ++count; }
    std::atomic<int> count{0};
  } first, second;
  StnCallBack hub;
  // Installed before the threads start, and the swapper never installs null, so every report finds
  // a callback and none is lost.
  hub.SetConnectionStatusCallback(&first);
  constexpr int kReports = 2000;
  std::atomic<bool> stop{false};

  std::thread reporter([&] {
    // Only the overall status alternates; the long link stays at connecting, so each call makes
    // exactly one report.
    for (int i = 0; i < kReports; ++i) hub.ReportNetConnectInfo(kConnecting, i % 2 ? 3 : 2);
  });
  std::thread swapper([&] {
    for (int i = 0; !stop; ++i) hub.SetConnectionStatusCallback(i % 2 ? &first : &second);
  });
  std::thread flags([&] {
    // Writes and reads the hub's atomics without the callback lock while reports are running.
    for (int i = 0; !stop; ++i) {
      hub.SetAuthed(i % 2 == 0);
      hub.SetServerDeltaTime(i, i / 2);
      (void)hub.IsAuthed();
      (void)hub.connection_status();
    }
  });
  // The reporter is joined before |stop| is set, so the other two threads can keep running until
  // the last report is made.
  reporter.join();
  stop = true;
  swapper.join();
  flags.join();
  // How the reports divide between the two depends on timing; only their sum, 2000, is fixed.
  EXPECT_EQ(kReports, first.count + second.count);
}

}  // namespace
}  // namespace core::stn
