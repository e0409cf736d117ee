/*
 * Gives tasks their ids and keeps count of how many live Task objects carry each one. Constructors
 * and assignment raise the count for the id they take, and the destructor and assignment lower it
 * for the id they give up. DrawId hands out ids whose count is zero, so copies of a task keep its
 * id reserved until the last of them is gone. The counts are atomic, so tasks may be created and
 * destroyed on different threads.
 */
#include "core/stn/stn.h"

#include <atomic>

#include "core/log/qlogger.h"

namespace core::stn {
namespace {

constexpr const char* kStnTag = "core::stn";

std::atomic<uint32_t> g_next_id{1};
// How many live Task objects carry each id; index 0 is unused.
std::atomic<uint32_t> g_id_holders[kTaskIdCount + 1];

// Also the bounds check for g_id_holders: 0 and ids above 254 are neither counted nor used as an
// index.
bool IsCountedId(uint32_t id) { return id >= 1 && id <= kTaskIdCount; }

void HoldId(uint32_t id) {
  if (IsCountedId(id)) g_id_holders[id].fetch_add(1, std::memory_order_relaxed);
}

void ReleaseId(uint32_t id) {
  if (IsCountedId(id)) g_id_holders[id].fetch_sub(1, std::memory_order_release);
}

// Maps the counter to 1..254 and never to 0: 1 gives 2, 253 gives 254 and 254 gives 1.
uint32_t NextId() { return g_next_id.fetch_add(1, std::memory_order_relaxed) % kTaskIdCount + 1; }

// Ids repeat every 254 tasks; an id still carried by a live task is skipped, so
// an answer for the old task can never be matched to a new one.
uint32_t DrawId() {
  for (uint32_t tries = 0; tries < kTaskIdCount; ++tries) {
    uint32_t id = NextId();
    // Reset in each round, because a failed exchange writes the count it found into it.
    uint32_t free_mark = 0;
    // Checks for zero and takes the id in one step, so two threads cannot both claim it.
    if (g_id_holders[id].compare_exchange_strong(free_mark, 1, std::memory_order_acq_rel)) {
      return id;
    }
  }
  // After 254 failed tries an id is shared rather than refused; its count then includes the new
  // holder as well.
  uint32_t id = NextId();
  qwarn(kStnTag).TSF("every task id is in use, taskid:%_ is shared", id);
  HoldId(id);
  return id;
}

}  // namespace

// DrawId has already counted the id, so HoldId must not be called again here.
Task::Task() : taskid(DrawId()), held_id_(taskid) {}

Task::Task(uint32_t id) : taskid(id), held_id_(id) { HoldId(held_id_); }

// Fields are copied by hand, so a new one has to be added here and in operator=. The hold follows
// other.taskid, since that public field may differ from the id |other| holds.
Task::Task(const Task& other)
    : taskid(other.taskid),
      cmdid(other.cmdid),
      channel_id(other.channel_id),
      channel_select(other.channel_select),
      cgi(other.cgi),
      send_only(other.send_only),
      need_authed(other.need_authed),
      limit_flow(other.limit_flow),
      limit_frequency(other.limit_frequency),
      network_status_sensitive(other.network_status_sensitive),
      channel_strategy(other.channel_strategy),
      priority(other.priority),
      retry_count(other.retry_count),
      server_process_cost(other.server_process_cost),
      total_timetout(other.total_timetout),
      user_context(other.user_context),
      report_arg(other.report_arg),
      shortlink_host_list(other.shortlink_host_list),
      shortlink_port(other.shortlink_port),
      route_request(other.route_request),
      held_id_(other.taskid) {
  HoldId(held_id_);
}

Task& Task::operator=(const Task& other) {
  if (this == &other) return *this;
  // Taken before the old id is released, so when both are the same the count does not touch zero
  // and let DrawId claim it in between.
  HoldId(other.taskid);
  ReleaseId(held_id_);
  held_id_ = other.taskid;
  taskid = other.taskid;
  cmdid = other.cmdid;
  channel_id = other.channel_id;
  channel_select = other.channel_select;
  cgi = other.cgi;
  send_only = other.send_only;
  need_authed = other.need_authed;
  limit_flow = other.limit_flow;
  limit_frequency = other.limit_frequency;
  network_status_sensitive = other.network_status_sensitive;
  channel_strategy = other.channel_strategy;
  priority = other.priority;
  retry_count = other.retry_count;
  server_process_cost = other.server_process_cost;
  total_timetout = other.total_timetout;
  user_context = other.user_context;
  report_arg = other.report_arg;
  shortlink_host_list = other.shortlink_host_list;
  shortlink_port = other.shortlink_port;
  route_request = other.route_request;
  return *this;
}

// Releases held_id_ and not taskid, which is public and may have been changed since the hold was
// taken.
Task::~Task() { ReleaseId(held_id_); }

// Leaves out user_context, report_arg, the short-link hosts and port, and route_request.
std::string Task::Description() const {
  std::string text;
  text.reserve(320);
  text += "taskid:" + std::to_string(taskid);
  text += " cmdid:" + std::to_string(cmdid);
  text += " channel_id:" + std::to_string(channel_id);
  text += " channel_select:" + std::to_string(channel_select);
  text += " cgi:" + cgi;
  text += " send_only:" + std::to_string(send_only ? 1 : 0);
  text += " need_authed:" + std::to_string(need_authed ? 1 : 0);
  text += " limit_flow:" + std::to_string(limit_flow ? 1 : 0);
  text += " limit_frequency:" + std::to_string(limit_frequency ? 1 : 0);
  text += " network_status_sensitive:" + std::to_string(network_status_sensitive ? 1 : 0);
  text += " channel_strategy:" + std::to_string(channel_strategy);
  text += " priority:" + std::to_string(priority);
  text += " retry_count:" + std::to_string(retry_count);
  text += " server_process_cost:" + std::to_string(server_process_cost);
  text += " total_timetout:" + std::to_string(total_timetout);
  return text;
}

}  // namespace core::stn
