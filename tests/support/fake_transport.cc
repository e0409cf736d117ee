/*
 * Takes the place of the core::stn entry points and lets a test play the transport by hand. Each
 * started task is stored as an open entry, addressed by its position in start order. The test then
 * asks for the request, hands in an answer or ends the task, and each of these steps is forwarded
 * to the callback. Ending or clearing closes an entry, after which its user_context is no longer
 * handed out by OpenObject or passed on. The mutex is released before the callback is called,
 * since that may start or clear tasks.
 */
#include "tests/support/fake_transport.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/stn/src/longlink_task_manager.h"
#include "core/stn/stn_logic.h"
#include "tests/support/wait_until.h"

namespace qtest {
namespace {

// The replacement functions are static and have no object, so they look up the instance here.
std::atomic<FakeTransport*> g_installed{nullptr};

FakeTransport* Installed() { return g_installed.load(); }

std::string Bytes(const AutoBuffer& buffer) {
  // Avoids using Ptr() on an empty buffer.
  if (buffer.Length() == 0) return std::string();
  return std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length());
}

// Names the channel passed to the callback: a task not limited to the short link counts as long,
// including one that allows both.
int ChannelFor(const core::stn::Task& task) {
  return task.channel_select == core::stn::kChannelShort ? core::stn::kChannelShort
                                                         : core::stn::kChannelLong;
}

}  // namespace

FakeTransport::FakeTransport(core::stn::Callback& callback) : callback_(callback) {
  FakeTransport* expected = nullptr;
  // Claims the slot only when it is empty. ADD_FAILURE marks the test as failed but does not leave
  // the constructor, and calls keep going to the instance that holds the slot.
  if (!g_installed.compare_exchange_strong(expected, this)) {
    ADD_FAILURE() << "another FakeTransport is installed";
  }
  // The current functions are saved before they are replaced, so that the destructor can put back
  // exactly what was there.
  saved_start_task_ = core::stn::StartTask;
  saved_clear_tasks_ = core::stn::ClearTasks;
  saved_make_sure_connected_ = core::stn::MakeSureLongLinkConnected;
  saved_set_long_link_ = core::stn::SetLongLinkAddress;
  saved_set_short_link_ = core::stn::SetShortLinkAddress;
  saved_has_task_ = core::stn::HasTask;
  saved_get_task_ = core::stn::GetTask;
  core::stn::StartTask = &StartTaskEntry;
  core::stn::ClearTasks = &ClearTasksEntry;
  core::stn::MakeSureLongLinkConnected = &MakeSureLongLinkConnectedEntry;
  core::stn::SetLongLinkAddress = &SetLongLinkAddressEntry;
  core::stn::SetShortLinkAddress = &SetShortLinkAddressEntry;
  core::stn::HasTask = &HasTaskEntry;
  core::stn::GetTask = &GetTaskEntry;
}

FakeTransport::~FakeTransport() {
  // Tasks still open get their one end, as a local clear, so the callback can release what it
  // keeps for them. The callback must therefore outlive this object.
  for (const core::stn::Task& task : CloseAll()) {
    callback_.OnTaskEnd(task.taskid, task.user_context, core::stn::kEctLocal,
                        core::stn::kEctLocalTaskClear);
  }
  core::stn::StartTask = saved_start_task_;
  core::stn::ClearTasks = saved_clear_tasks_;
  core::stn::MakeSureLongLinkConnected = saved_make_sure_connected_;
  core::stn::SetLongLinkAddress = saved_set_long_link_;
  core::stn::SetShortLinkAddress = saved_set_short_link_;
  core::stn::HasTask = saved_has_task_;
  core::stn::GetTask = saved_get_task_;
  // Empties the slot only if this instance holds it; one that failed to claim it leaves the other
  // in place.
  FakeTransport* expected = this;
  g_installed.compare_exchange_strong(expected, nullptr);
}

size_t FakeTransport::started_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_.size();
}

core::stn::Task FakeTransport::task(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A bad index fails the test and returns a task with id 0, so that the test can go on without
  // reading past the end.
  if (index >= started_.size()) {
    ADD_FAILURE() << "no task was started at index " << index;
    return core::stn::Task(0);
  }
  return started_[index].task;
}

bool FakeTransport::is_open(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unlike task(), an index not yet started is simply not open and reports no failure.
  return index < started_.size() && started_[index].open;
}

bool FakeTransport::WaitForStarted(size_t count) const {
  // started_count() locks for each check, so mutex_ must not be held here.
  return WaitUntil([&] { return started_count() >= count; });
}

// Returns the starter's own object, not the stored copy. The cast relies on the starter having put
// a core::stn::Task pointer into user_context. The lock is gone on return, so the pointer is good
// only until the task ends.
core::stn::Task* FakeTransport::OpenObject(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= started_.size() || !started_[index].open) return nullptr;
  return static_cast<core::stn::Task*>(started_[index].task.user_context);
}

// Hands out a copy so that callers can use the task without the lock. On a bad or closed index it
// fails the test and leaves copy as it was.
bool FakeTransport::OpenCopy(size_t index, core::stn::Task& copy) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= started_.size()) {
    ADD_FAILURE() << "no task was started at index " << index;
    return false;
  }
  if (!started_[index].open) {
    ADD_FAILURE() << "task " << index << " has ended; its object is gone";
    return false;
  }
  copy = started_[index].task;
  return true;
}

FakeTransport::Request FakeTransport::Req2Buf(size_t index) {
  Request request;
  core::stn::Task copy(0);
  // Without an open task the callback is not asked, and the request comes back with its initial
  // values.
  if (!OpenCopy(index, copy)) return request;
  AutoBuffer body;
  AutoBuffer extend;
  request.ok = callback_.Req2Buf(copy.taskid, copy.user_context, body, extend, request.error_code,
                                 ChannelFor(copy));
  request.body = Bytes(body);
  request.extend = Bytes(extend);
  return request;
}

int FakeTransport::Buf2Resp(size_t index, const std::string& answer, int* error_code) {
  core::stn::Task copy(0);
  // On this path *error_code is not written, so callers should initialise it.
  if (!OpenCopy(index, copy)) return core::stn::kTaskFailHandleDefault;
  AutoBuffer in;
  in.Write(answer.data(), answer.size());
  AutoBuffer extend;
  int code = 0;
  int result =
      callback_.Buf2Resp(copy.taskid, copy.user_context, in, extend, code, ChannelFor(copy));
  if (error_code != nullptr) *error_code = code;
  return result;
}

int FakeTransport::OnTaskEnd(size_t index, int error_type, int error_code) {
  core::stn::Task copy(0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= started_.size()) {
      ADD_FAILURE() << "no task was started at index " << index;
      return 0;
    }
    if (!started_[index].open) {
      ADD_FAILURE() << "task " << index << " has ended already";
      return 0;
    }
    // Closed before the callback runs, so HasTask already denies the task inside it, and a second
    // end is caught above.
    started_[index].open = false;
    copy = started_[index].task;
  }
  return callback_.OnTaskEnd(copy.taskid, copy.user_context, error_type, error_code);
}

int FakeTransport::Answer(size_t index, const std::string& answer) {
  int error_code = 0;
  // Plays a full exchange: the callback judges the answer, then the task ends with kEctOK if it
  // found no error and with kEctEnDecode otherwise.
  int result = Buf2Resp(index, answer, &error_code);
  // The callback may have cleared the tasks while handling the answer. This one has then had its
  // end, and another would fail the test.
  if (!is_open(index)) return result;
  OnTaskEnd(
      index,
      result == core::stn::kTaskFailHandleNoError ? core::stn::kEctOK : core::stn::kEctEnDecode,
      error_code);
  return result;
}

std::string FakeTransport::SuccessAnswer(const std::string& payload) {
  // A zero status byte comes first: "ok" becomes the three bytes 00 6F 6B.
  return std::string(1, '\0') + payload;
}

std::string FakeTransport::FailureAnswer(uint8_t business_code) {
  // The status byte stands alone, without a payload. Code 0 would give the same bytes as a success
  // with an empty payload.
  return std::string(1, static_cast<char>(business_code));
}

int FakeTransport::clear_tasks_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clear_tasks_;
}

int FakeTransport::make_sure_long_link_connected_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return make_sure_connected_;
}

std::vector<FakeTransport::LongLinkAddress> FakeTransport::long_link_addresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return long_link_addresses_;
}

std::vector<FakeTransport::ShortLinkAddress> FakeTransport::short_link_addresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return short_link_addresses_;
}

// Closes the open entries in one locked step and returns copies in start order. Each task is
// returned by one call only, so the caller owes it exactly one OnTaskEnd.
std::vector<core::stn::Task> FakeTransport::CloseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<core::stn::Task> open;
  for (Started& started : started_) {
    if (!started.open) continue;
    started.open = false;
    open.push_back(started.task);
  }
  return open;
}

void FakeTransport::StartTaskEntry(const core::stn::Task& task) {
  FakeTransport* self = Installed();
  if (self == nullptr) return;
  std::lock_guard<std::mutex> lock(self->mutex_);
  // Stores a copy, whose index is the number of tasks started before it. Nothing is sent; the task
  // waits for the test to drive it.
  self->started_.push_back(Started{task, true});
}

void FakeTransport::ClearTasksEntry() {
  FakeTransport* self = Installed();
  if (self == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    // Counted before the tasks end, so a callback that reads the counter sees this call included.
    ++self->clear_tasks_;
  }
  // The entries are all closed before the first callback. A task started from within one is not in
  // this list and stays open.
  for (const core::stn::Task& task : self->CloseAll()) {
    self->callback_.OnTaskEnd(task.taskid, task.user_context, core::stn::kEctLocal,
                              core::stn::kEctLocalTaskClear);
  }
}

void FakeTransport::MakeSureLongLinkConnectedEntry() {
  FakeTransport* self = Installed();
  if (self == nullptr) return;
  std::lock_guard<std::mutex> lock(self->mutex_);
  ++self->make_sure_connected_;
}

void FakeTransport::SetLongLinkAddressEntry(const std::string& host,
                                            const std::vector<uint16_t>& ports,
                                            const std::string& debugip) {
  FakeTransport* self = Installed();
  if (self == nullptr) return;
  std::lock_guard<std::mutex> lock(self->mutex_);
  // Each call is kept, repeats too, so a test can check the order and number of address changes.
  self->long_link_addresses_.push_back(LongLinkAddress{host, ports, debugip});
}

void FakeTransport::SetShortLinkAddressEntry(uint16_t port, const std::string& debugip) {
  FakeTransport* self = Installed();
  if (self == nullptr) return;
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->short_link_addresses_.push_back(ShortLinkAddress{port, debugip});
}

bool FakeTransport::HasTaskEntry(uint32_t taskid) {
  FakeTransport* self = Installed();
  if (self == nullptr) return false;
  std::lock_guard<std::mutex> lock(self->mutex_);
  for (const Started& started : self->started_) {
    // Entries stay in the list after their end, so the open flag is needed to keep an ended task
    // from matching.
    if (started.open && started.task.taskid == taskid) return true;
  }
  return false;
}

core::stn::Task FakeTransport::GetTaskEntry(uint32_t taskid) {
  FakeTransport* self = Installed();
  if (self != nullptr) {
    std::lock_guard<std::mutex> lock(self->mutex_);
    for (const Started& started : self->started_) {
      // Returns the first open match in start order; if there is none, or no instance is
      // installed, the result is a task with id 0.
      if (started.open && started.task.taskid == taskid) return started.task;
    }
  }
  return core::stn::Task(0);
}

}  // namespace qtest
