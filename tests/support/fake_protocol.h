// A stand-in for the IM protocol above the transport: it answers the
// transport's callback, fills the packer hooks with an MQTT-like framing
// (fake_mqtt.h) and a fake payload cipher (fake_payload_cipher.h), and counts
// the route requests of the base events. Tests configure its answers and read
// back what the transport asked. Only one instance may be installed at a time.
#ifndef TESTS_SUPPORT_FAKE_PROTOCOL_H_
#define TESTS_SUPPORT_FAKE_PROTOCOL_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/stn/stn_callback.h"

namespace qtest {

// Command ids of the fake framing, as the protocol uses them.
enum : uint32_t {
  kCmdNoop = 6,
  kCmdConnect = 10,
  kCmdPublish = 11,
  kCmdDisconnect = 12,
  kCmdSubscribe = 13,
  kCmdUnsubscribe = 14,
  kCmdPubAck = 15,
  kCmdSignal = 243,
};

// Task ids the framing gives to answers that belong to no started task.
constexpr uint32_t kConnAckTaskId = 0xFFFFFFFE;
constexpr uint32_t kNoopTaskId = 0xFFFFFFFF;

std::string ToString(const AutoBuffer& buffer);
void Assign(AutoBuffer& buffer, const std::string& bytes);

class FakeProtocol : public core::stn::Callback {
 public:
  struct TaskEnd {
    uint32_t taskid;
    void* user_context;
    int err_type;
    int err_code;
  };
  struct Answer {
    uint32_t taskid;
    std::string body;
    std::string extend;
    int channel_select;
  };
  struct Push {
    uint64_t channel_id;
    uint32_t cmdid;
    uint32_t taskid;
    std::string body;
    std::string extend;
  };

  // Writes the request of a task; the default writes body "fake/topic/<id>" and
  // extension "request <id>".
  using Req2BufHandler =
      std::function<bool(uint32_t taskid, void* user_context, AutoBuffer& body, AutoBuffer& extend,
                         int& error_code, int channel_select)>;
  // Decides the fail handle of an answer; the default accepts every answer.
  using Buf2RespHandler = std::function<int(const Answer& answer, int& error_code)>;

  FakeProtocol() = default;
  ~FakeProtocol() override;

  FakeProtocol(const FakeProtocol&) = delete;
  FakeProtocol& operator=(const FakeProtocol&) = delete;

  // Registers the callback, the packer hooks and the route hooks; Uninstall
  // (and the destructor) puts the neutral defaults back.
  void Install();
  void Uninstall();

  // Answers.
  void SetAuthed(bool authed);
  void SetHostIPs(const std::string& host, const std::vector<std::string>& ips);
  void SetReq2BufHandler(Req2BufHandler handler);
  // Req2Buf refuses |taskid| with |error_code|.
  void FailReq2Buf(uint32_t taskid, int error_code);
  void SetBuf2RespHandler(Buf2RespHandler handler);
  void SetIdentifyCheck(int result, int32_t cmdid = kCmdConnect);
  // The server host the route answer stored; empty means the route is missing.
  void SetServerHost(const std::string& host);
  void SetClientId(const std::string& client_id);
  void SetUserId(const std::string& user_id);
  // Called, on the link's thread, for each QoS 1 publish of the server
  // (the protocol starts its PUBACK task there).
  void SetQos1PublishHandler(std::function<void(uint16_t packet_id)> handler);

  // What the transport asked.
  int route_requests() const;
  std::vector<uint32_t> encoded_tasks() const;
  std::vector<Answer> answers() const;
  std::vector<TaskEnd> task_ends() const;
  // The first end of |taskid|; error type and code -100 when it has none.
  TaskEnd TaskEndOf(uint32_t taskid) const;
  size_t TaskEndCount(uint32_t taskid) const;
  std::vector<Push> pushes() const;
  std::vector<std::pair<int, int>> connect_infos() const;
  std::vector<uint16_t> qos1_publishes() const;
  std::pair<int64_t, int64_t> traffic() const;
  int identify_checks() const;
  int identify_responses() const;
  int sync_requests() const;
  // The answers handed over in each pass, by task id, in order; an open
  // pass is the last one.
  std::vector<std::vector<uint32_t>> answer_passes() const;
  bool in_answer_pass() const;

  // Wait, with a generous bound, until that many records exist.
  bool WaitForTaskEnds(size_t count, int timeout_ms = 10000) const;
  bool WaitForAnswers(size_t count, int timeout_ms = 10000) const;
  bool WaitForPushes(size_t count, int timeout_ms = 10000) const;

  // core::stn::Callback
  bool IsAuthed() override;
  void TrafficData(ssize_t send, ssize_t recv) override;
  std::vector<std::string> GetHostIPs(const std::string& host) override;
  void OnPush(uint64_t channel_id, uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
              const AutoBuffer& extend) override;
  bool Req2Buf(uint32_t taskid, void* user_context, AutoBuffer& outbuffer, AutoBuffer& extend,
               int& error_code, int channel_select) override;
  int Buf2Resp(uint32_t taskid, void* user_context, const AutoBuffer& inbuffer,
               const AutoBuffer& extend, int& error_code, int channel_select) override;
  int OnTaskEnd(uint32_t taskid, void* user_context, int error_type, int error_code) override;
  void ReportNetConnectInfo(int all_connstatus, int longlink_connstatus) override;
  int GetLongLinkIdentifyCheckBuffer(AutoBuffer& identify_buffer, AutoBuffer& buffer_hash,
                                     int32_t& cmdid) override;
  bool OnLongLinkIdentifyResponse(const AutoBuffer& response_buffer,
                                  const AutoBuffer& identify_buffer_hash) override;
  void RequestSync() override;
  void OnAnswerPassBegin() override;
  void OnAnswerPassEnd() override;

  // Used by the installed hooks.
  std::string client_id() const;
  std::string user_id() const;
  bool HasServerHost() const;
  void CountRouteRequest();
  void NoteQos1Publish(uint16_t packet_id);

 private:
  bool WaitFor(const std::function<bool()>& ready, int timeout_ms) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool installed_ = false;

  bool authed_ = true;
  std::map<std::string, std::vector<std::string>> host_ips_;
  Req2BufHandler req2buf_;
  std::map<uint32_t, int> req2buf_failures_;
  Buf2RespHandler buf2resp_;
  int identify_result_ = core::stn::kIdentifyCheckNow;
  int32_t identify_cmdid_ = kCmdConnect;
  std::string server_host_;
  std::string client_id_ = "fake-client";
  std::string user_id_ = "fake-user";
  std::function<void(uint16_t)> qos1_handler_;

  int route_requests_ = 0;
  std::vector<uint32_t> encoded_;
  std::vector<Answer> answers_;
  std::vector<TaskEnd> task_ends_;
  std::vector<Push> pushes_;
  std::vector<std::pair<int, int>> connect_infos_;
  std::vector<uint16_t> qos1_publishes_;
  int64_t traffic_send_ = 0;
  int64_t traffic_recv_ = 0;
  int identify_checks_ = 0;
  int identify_responses_ = 0;
  int sync_requests_ = 0;
  std::vector<std::vector<uint32_t>> answer_passes_;
  bool in_answer_pass_ = false;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_FAKE_PROTOCOL_H_
