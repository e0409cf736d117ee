#include "core/stn/src/longlink_task_manager.h"

#include "core/log/qlogger.h"

namespace core::stn {

namespace {

constexpr char kTag[] = "core::stn";

}  // namespace

uint64_t LongLinkElapsed(uint64_t now, uint64_t since) { return now > since ? now - since : 0; }

int LongLinkTransferTimeout(const TaskProfile& profile, uint64_t now, uint64_t pkg_pkg_timeout) {
  const TransferProfile& transfer = profile.transfer_profile;
  if (profile.running_id == 0 || transfer.start_send_time == 0) return 0;

  int link_error = 0;
  if (transfer.last_receive_pkg_time == 0 &&
      LongLinkElapsed(now, transfer.start_send_time) >= transfer.first_pkg_timeout) {
    qerror(kTag).TSF("task first-pkg timeout taskid:%_,  nStartSendTime=%_, nfirstpkgtimeout=%_",
                     profile.task.taskid, transfer.start_send_time / 1000,
                     transfer.first_pkg_timeout / 1000);
    link_error = kEctLongFirstPkgTimeout;
  }
  if (transfer.last_receive_pkg_time != 0 &&
      LongLinkElapsed(now, transfer.last_receive_pkg_time) >= pkg_pkg_timeout) {
    qerror(kTag).TSF("task pkg-pkg timeout, taskid:%_, nLastRecvTime=%_, pkg-pkg timeout=%_",
                     profile.task.taskid, transfer.last_receive_pkg_time / 1000,
                     pkg_pkg_timeout / 1000);
    link_error = kEctLongPkgPkgTimeout;
  }
  if (LongLinkElapsed(now, transfer.start_send_time) >= transfer.read_write_timeout) {
    qerror(kTag).TSF(
        "task read-write timeout, taskid:%_, , nStartSendTime=%_, nReadWriteTimeOut=%_",
        profile.task.taskid, transfer.start_send_time / 1000, transfer.read_write_timeout / 1000);
    link_error = kEctLongReadWriteTimeout;
  }
  return link_error;
}

}  // namespace core::stn
