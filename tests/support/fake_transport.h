// A stand-in for the transport under the IM protocol's operations: it takes
// the place of the transport's entries (StartTask, ClearTasks, the link
// addresses, the long-link wake-up, the task look-ups), records every task an
// operation starts, and lets the test play the transport's part itself by
// calling Req2Buf, Buf2Resp and OnTaskEnd of the protocol's callback for a
// recorded task, on the test's own thread. No socket and no thread is made.
//
//   qtest::FakeTransport transport(*core::stn::StnCallBack::Instance());
//   core::stn::PublishTask(std::move(request), callback, "GQ", false);
//   ASSERT_EQ(transport.started_count(), 1u);
//   qtest::FakeTransport::Request sent = transport.Req2Buf(0);  // topic, bytes
//   transport.Answer(0, qtest::FakeTransport::SuccessAnswer(""));  // + its end
//
// Tasks are named by their index in start order (ids repeat). A task is open
// from its start until OnTaskEnd (or ClearTasks) ended it; the callback owns
// and deletes the object behind its user context then, so an ended task
// cannot be driven again (that is a test failure, not a call).
//
// The constructor installs the fake and the destructor puts the entries back;
// one fake at a time. Tasks still open at the destruction are ended as
// ClearTasks ends them, so declare the fake after whatever they report to.
// StartTask and the entries may be called from any thread; the driving calls
// are made without the fake's lock, so a callback may start further tasks.
#ifndef TESTS_SUPPORT_FAKE_TRANSPORT_H_
#define TESTS_SUPPORT_FAKE_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/stn/stn.h"
#include "core/stn/stn_callback.h"

namespace qtest {

class FakeTransport {
 public:
  // What Req2Buf wrote for a task.
  struct Request {
    bool ok = false;
    int error_code = 0;
    std::string body;    // the topic of a publish
    std::string extend;  // the encoded request of a publish
  };
  struct LongLinkAddress {
    std::string host;
    std::vector<uint16_t> ports;
    std::string debugip;
  };
  struct ShortLinkAddress {
    uint16_t port = 0;
    std::string debugip;
  };

  explicit FakeTransport(core::stn::Callback& callback);
  ~FakeTransport();
  FakeTransport(const FakeTransport&) = delete;
  FakeTransport& operator=(const FakeTransport&) = delete;

  // The started tasks: the copy of the fields StartTask was given.
  size_t started_count() const;
  core::stn::Task task(size_t index) const;
  bool is_open(size_t index) const;
  // The object behind the task's user context while the task is open, or
  // null (also when it is not a T).
  template <typename T>
  T* context(size_t index) const {
    core::stn::Task* object = OpenObject(index);
    return object == nullptr ? nullptr : dynamic_cast<T*>(object);
  }
  // For tasks that another thread starts.
  bool WaitForStarted(size_t count) const;

  // The transport's part. The channel handed over is the short link for a
  // short-link-only task and the long link otherwise.
  Request Req2Buf(size_t index);
  // |error_code| goes in as 0 and comes back as the callback left it.
  int Buf2Resp(size_t index, const std::string& answer, int* error_code = nullptr);
  int OnTaskEnd(size_t index, int error_type, int error_code);
  // Buf2Resp, then the end the transport gives that result: error type 0
  // after 0, 7 (decode error) otherwise, with the error code Buf2Resp left.
  int Answer(size_t index, const std::string& answer);

  // Answer bodies as the transport hands them over: the business status byte,
  // then the (decrypted) payload.
  static std::string SuccessAnswer(const std::string& payload);
  static std::string FailureAnswer(uint8_t business_code);

  // What the protocol asked of the other entries.
  int clear_tasks_count() const;
  int make_sure_long_link_connected_count() const;
  std::vector<LongLinkAddress> long_link_addresses() const;
  std::vector<ShortLinkAddress> short_link_addresses() const;

 private:
  struct Started {
    core::stn::Task task;
    bool open = true;
  };

  static void StartTaskEntry(const core::stn::Task& task);
  static void ClearTasksEntry();
  static void MakeSureLongLinkConnectedEntry();
  static void SetLongLinkAddressEntry(const std::string& host, const std::vector<uint16_t>& ports,
                                      const std::string& debugip);
  static void SetShortLinkAddressEntry(uint16_t port, const std::string& debugip);
  static bool HasTaskEntry(uint32_t taskid);
  static core::stn::Task GetTaskEntry(uint32_t taskid);

  core::stn::Task* OpenObject(size_t index) const;
  // The open task's copy, or false (a test failure) when it is not open.
  bool OpenCopy(size_t index, core::stn::Task& copy) const;
  // Marks every open task ended and returns their copies.
  std::vector<core::stn::Task> CloseAll();

  core::stn::Callback& callback_;
  mutable std::mutex mutex_;
  std::vector<Started> started_;
  int clear_tasks_ = 0;
  int make_sure_connected_ = 0;
  std::vector<LongLinkAddress> long_link_addresses_;
  std::vector<ShortLinkAddress> short_link_addresses_;

  // The entries that were installed before.
  void (*saved_start_task_)(const core::stn::Task&);
  void (*saved_clear_tasks_)();
  void (*saved_make_sure_connected_)();
  void (*saved_set_long_link_)(const std::string&, const std::vector<uint16_t>&,
                               const std::string&);
  void (*saved_set_short_link_)(uint16_t, const std::string&);
  bool (*saved_has_task_)(uint32_t);
  core::stn::Task (*saved_get_task_)(uint32_t);
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_FAKE_TRANSPORT_H_
