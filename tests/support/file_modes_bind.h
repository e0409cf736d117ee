// For the life of a test scope, file and folder modes bind this process even
// when it runs as root (as CI does): the capabilities that override them are
// out of its effective set, and come back at the end of the scope.
#ifndef TESTS_SUPPORT_FILE_MODES_BIND_H_
#define TESTS_SUPPORT_FILE_MODES_BIND_H_

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qtest {

class FileModesBind {
 public:
  FileModesBind() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~FileModesBind() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }
  FileModesBind(const FileModesBind&) = delete;
  FileModesBind& operator=(const FileModesBind&) = delete;

  bool active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool active_ = false;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_FILE_MODES_BIND_H_
