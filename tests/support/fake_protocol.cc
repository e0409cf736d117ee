/*
 * Answers the transport from configured values and keeps a record of what it asked. The fields are
 * guarded by mutex_; setters replace an answer, getters return copies, and callbacks append
 * records and, where a test may wait for them, signal changed_. Handlers supplied by a test are
 * copied under the lock and run after it is released, so they may call back into this object.
 * Install connects the packer, route and callback hooks to the instance, and Uninstall takes them
 * down in the opposite order.
 */
#include "tests/support/fake_protocol.h"

#include <atomic>
#include <chrono>

#include "core/baseevent/baseevent.h"
#include "tests/support/fake_packer.h"

namespace qtest {

std::string ToString(const AutoBuffer& buffer) {
  // Returns early so that Ptr() is not used on an empty buffer.
  if (buffer.Length() == 0) return std::string();
  return std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length());
}

void Assign(AutoBuffer& buffer, const std::string& bytes) {
  buffer.Reset();
  if (!bytes.empty()) buffer.Write(bytes.data(), bytes.size());
}

namespace {

// The route hooks are plain functions without an object, so they find the installed instance here.
// It is atomic because a hook may run on another thread than Install or Uninstall.
std::atomic<FakeProtocol*> g_route_owner{nullptr};

bool RouteHasServerHost() {
  FakeProtocol* owner = g_route_owner.load();
  // Without an owner the host counts as present, so only an installed protocol can report a
  // missing route.
  return owner == nullptr || owner->HasServerHost();
}

void RouteRequest(bool) {
  if (FakeProtocol* owner = g_route_owner.load()) owner->CountRouteRequest();
}

}  // namespace

FakeProtocol::~FakeProtocol() { Uninstall(); }

void FakeProtocol::Install() {
  {
    // The lock covers just the flag. The registrations below run without it, so a hook that fires
    // meanwhile can lock mutex_ itself.
    std::lock_guard<std::mutex> lock(mutex_);
    installed_ = true;
  }
  InstallFakePacker(this);
  g_route_owner.store(this);
  core::baseevent::SetRouteHooks({&RouteHasServerHost, &RouteRequest});
  // The callback goes in last, when the packer and route hooks are already in place.
  core::stn::SetCallback(this);
}

void FakeProtocol::Uninstall() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Makes a repeated call harmless: after an explicit Uninstall the destructor stops here and
    // does not clear hooks that another instance has installed since.
    if (!installed_) return;
    installed_ = false;
  }
  // The callback goes first, then the hooks it was installed on top of.
  core::stn::SetCallback(nullptr);
  core::baseevent::SetRouteHooks({});
  g_route_owner.store(nullptr);
  UninstallFakePacker();
}

void FakeProtocol::SetAuthed(bool authed) {
  std::lock_guard<std::mutex> lock(mutex_);
  authed_ = authed;
}

void FakeProtocol::SetHostIPs(const std::string& host, const std::vector<std::string>& ips) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ips_[host] = ips;
}

// An empty handler brings back the default request.
void FakeProtocol::SetReq2BufHandler(Req2BufHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  req2buf_ = std::move(handler);
}

void FakeProtocol::FailReq2Buf(uint32_t taskid, int error_code) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The refusal stays for the life of the object and applies to each attempt at this task; a
  // second call for the same id replaces the code.
  req2buf_failures_[taskid] = error_code;
}

void FakeProtocol::SetBuf2RespHandler(Buf2RespHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  buf2resp_ = std::move(handler);
}

// Sets what the next identify checks return: the result says how to proceed, and cmdid is the
// command handed over with it.
void FakeProtocol::SetIdentifyCheck(int result, int32_t cmdid) {
  std::lock_guard<std::mutex> lock(mutex_);
  identify_result_ = result;
  identify_cmdid_ = cmdid;
}

void FakeProtocol::SetServerHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(mutex_);
  server_host_ = host;
}

void FakeProtocol::SetClientId(const std::string& client_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  client_id_ = client_id;
}

void FakeProtocol::SetUserId(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_id_ = user_id;
}

void FakeProtocol::SetQos1PublishHandler(std::function<void(uint16_t)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  qos1_handler_ = std::move(handler);
}

int FakeProtocol::route_requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return route_requests_;
}

std::vector<uint32_t> FakeProtocol::encoded_tasks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return encoded_;
}

std::vector<FakeProtocol::Answer> FakeProtocol::answers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_;
}

std::vector<FakeProtocol::TaskEnd> FakeProtocol::task_ends() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return task_ends_;
}

FakeProtocol::TaskEnd FakeProtocol::TaskEndOf(uint32_t taskid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const TaskEnd& end : task_ends_) {
    // The first match wins, so a task that ended twice shows its earlier end here; TaskEndCount
    // reveals the second.
    if (end.taskid == taskid) return end;
  }
  return {0, nullptr, -100, -100};
}

size_t FakeProtocol::TaskEndCount(uint32_t taskid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const TaskEnd& end : task_ends_) count += end.taskid == taskid;
  return count;
}

std::vector<FakeProtocol::Push> FakeProtocol::pushes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pushes_;
}

std::vector<std::pair<int, int>> FakeProtocol::connect_infos() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connect_infos_;
}

std::vector<uint16_t> FakeProtocol::qos1_publishes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return qos1_publishes_;
}

std::pair<int64_t, int64_t> FakeProtocol::traffic() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {traffic_send_, traffic_recv_};
}

int FakeProtocol::identify_checks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identify_checks_;
}

int FakeProtocol::identify_responses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identify_responses_;
}

int FakeProtocol::sync_requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sync_requests_;
}

// Blocks until ready() holds or the time is up, and returns what ready() says at that point. It is
// called with mutex_ held, so it must read the fields directly: a public getter would lock the
// same non-recursive mutex again.
bool FakeProtocol::WaitFor(const std::function<bool()>& ready, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
}

bool FakeProtocol::WaitForTaskEnds(size_t count, int timeout_ms) const {
  // The count is a total since construction, not a number of new ends: with two recorded, waiting
  // for 2 returns at once. The other two waits work the same way.
  return WaitFor([&] { return task_ends_.size() >= count; }, timeout_ms);
}

bool FakeProtocol::WaitForAnswers(size_t count, int timeout_ms) const {
  return WaitFor([&] { return answers_.size() >= count; }, timeout_ms);
}

bool FakeProtocol::WaitForPushes(size_t count, int timeout_ms) const {
  return WaitFor([&] { return pushes_.size() >= count; }, timeout_ms);
}

bool FakeProtocol::IsAuthed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return authed_;
}

void FakeProtocol::TrafficData(ssize_t send, ssize_t recv) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Adds up over all reports; no wait depends on these sums, so nothing is signalled.
  traffic_send_ += send;
  traffic_recv_ += recv;
}

std::vector<std::string> FakeProtocol::GetHostIPs(const std::string& host) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = host_ips_.find(host);
  // A host without configured addresses resolves to an empty list.
  return found == host_ips_.end() ? std::vector<std::string>() : found->second;
}

void FakeProtocol::OnPush(uint64_t channel_id, uint32_t cmdid, uint32_t taskid,
                          const AutoBuffer& body, const AutoBuffer& extend) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stores string copies, so the records do not depend on the caller's buffers.
  pushes_.push_back({channel_id, cmdid, taskid, ToString(body), ToString(extend)});
  changed_.notify_all();
}

bool FakeProtocol::Req2Buf(uint32_t taskid, void* user_context, AutoBuffer& outbuffer,
                           AutoBuffer& extend, int& error_code, int channel_select) {
  Req2BufHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Noted before the refusal is looked up, so encoded_tasks also lists refused attempts, and a
    // retried task appears once per attempt.
    encoded_.push_back(taskid);
    changed_.notify_all();
    auto failure = req2buf_failures_.find(taskid);
    // A configured failure comes before the handler, which is then not called.
    if (failure != req2buf_failures_.end()) {
      error_code = failure->second;
      return false;
    }
    handler = req2buf_;
  }
  // Handlers run unlocked: they may start tasks that call back in here.
  if (handler) return handler(taskid, user_context, outbuffer, extend, error_code, channel_select);
  Assign(outbuffer, "fake/topic/" + std::to_string(taskid));
  Assign(extend, "request " + std::to_string(taskid));
  return true;
}

int FakeProtocol::Buf2Resp(uint32_t taskid, void*, const AutoBuffer& inbuffer,
                           const AutoBuffer& extend, int& error_code, int channel_select) {
  // One copy of the answer serves both the record and the handler.
  Answer answer{taskid, ToString(inbuffer), ToString(extend), channel_select};
  Buf2RespHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The record exists before the handler decides, so WaitForAnswers can return while the handler
    // is still running.
    answers_.push_back(answer);
    // back() is valid because OnAnswerPassBegin adds a list before it sets the flag.
    if (in_answer_pass_) answer_passes_.back().push_back(taskid);
    changed_.notify_all();
    handler = buf2resp_;
  }
  if (handler) return handler(answer, error_code);
  return core::stn::kTaskFailHandleNoError;
}

int FakeProtocol::OnTaskEnd(uint32_t taskid, void* user_context, int error_type, int error_code) {
  std::lock_guard<std::mutex> lock(mutex_);
  task_ends_.push_back({taskid, user_context, error_type, error_code});
  // Wakes the waiters, which recheck their condition once the lock is released.
  changed_.notify_all();
  return 0;
}

void FakeProtocol::ReportNetConnectInfo(int all_connstatus, int longlink_connstatus) {
  std::lock_guard<std::mutex> lock(mutex_);
  connect_infos_.emplace_back(all_connstatus, longlink_connstatus);
  changed_.notify_all();
}

int FakeProtocol::GetLongLinkIdentifyCheckBuffer(AutoBuffer& identify_buffer,
                                                 AutoBuffer& buffer_hash, int32_t& cmdid) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++identify_checks_;
  // Both buffers are handed back empty; the configured result and command carry the whole answer.
  identify_buffer.Reset();
  buffer_hash.Reset();
  cmdid = identify_cmdid_;
  return identify_result_;
}

bool FakeProtocol::OnLongLinkIdentifyResponse(const AutoBuffer& response_buffer,
                                              const AutoBuffer&) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts refused logins as well as accepted ones.
  ++identify_responses_;
  changed_.notify_all();
  // A CONNACK body: flags, then the return code; 0 accepts the login.
  std::string body = ToString(response_buffer);
  // The body "\0\0srv" is accepted and "\0\x05" refused; a body of one byte has no return code and
  // is refused too.
  return body.size() >= 2 && body[1] == 0;
}

void FakeProtocol::RequestSync() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++sync_requests_;
}

void FakeProtocol::OnAnswerPassBegin() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each pass starts its own list, so a pass without answers stays visible as an empty one.
  answer_passes_.emplace_back();
  in_answer_pass_ = true;
}

void FakeProtocol::OnAnswerPassEnd() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the flag drops. The list stays, and answers that arrive outside a pass go to answers_
  // alone.
  in_answer_pass_ = false;
}

std::vector<std::vector<uint32_t>> FakeProtocol::answer_passes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answer_passes_;
}

bool FakeProtocol::in_answer_pass() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_answer_pass_;
}

std::string FakeProtocol::client_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_id_;
}

std::string FakeProtocol::user_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_id_;
}

bool FakeProtocol::HasServerHost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !server_host_.empty();
}

void FakeProtocol::CountRouteRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++route_requests_;
  // Wakes a thread blocked in WaitFor so that it checks its condition again.
  changed_.notify_all();
}

void FakeProtocol::NoteQos1Publish(uint16_t packet_id) {
  std::function<void(uint16_t)> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    qos1_publishes_.push_back(packet_id);
    // Copied under the lock and called after it, so that the handler can start a task or read this
    // object without a deadlock.
    handler = qos1_handler_;
  }
  if (handler) handler(packet_id);
}

}  // namespace qtest
