#include "core/comm/unix/socket/socketbreaker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/comm/thread/lock.h"
#include "core/log/qlogger.h"

namespace {

constexpr char kSocketbreakerTag[] = "core::comm";

void ClosePipe(int* pipes) {
  for (int i = 1; i >= 0; --i) {
    if (pipes[i] >= 0) close(pipes[i]);
    pipes[i] = -1;
  }
}

}  // namespace

SocketBreaker::SocketBreaker() : pipes_{-1, -1}, create_success_(true), broken_(false) {
  ReCreate();
}

SocketBreaker::~SocketBreaker() { Close(); }

bool SocketBreaker::ReCreate() {
  ScopedLock lock(mutex_);
  // A pipe still open from before would otherwise leak.
  ClosePipe(pipes_);
  if (pipe(pipes_) == -1) {
    qfatal(kSocketbreakerTag)("pipe errno=%d", errno).Assert("-1 != Ret");
    pipes_[0] = pipes_[1] = -1;
    create_success_ = false;
    return false;
  }
  const int read_flags = fcntl(pipes_[0], F_GETFL, 0);
  const int write_flags = fcntl(pipes_[1], F_GETFL, 0);
  if (read_flags == -1 || write_flags == -1) {
    qerror(kSocketbreakerTag) << "get old flags error";
    ClosePipe(pipes_);
    create_success_ = false;
    return false;
  }
  if (fcntl(pipes_[0], F_SETFL, read_flags | O_NONBLOCK) == -1 ||
      fcntl(pipes_[1], F_SETFL, write_flags | O_NONBLOCK) == -1) {
    qerror(kSocketbreakerTag) << "fcntl error";
    ClosePipe(pipes_);
    create_success_ = false;
    return false;
  }
  // A fresh pipe holds no byte: a broken flag kept from before (Close sets it)
  // would make every later Break a no-op that wakes nobody.
  broken_ = false;
  create_success_ = true;
  return true;
}

bool SocketBreaker::Break() {
  ScopedLock lock(mutex_);
  if (broken_) return true;
  // Set before the byte goes out: a poller it wakes must already see the flag.
  broken_ = true;
  const char dummy[] = "1";
  const ssize_t ret = write(pipes_[1], dummy, 1);
  if (ret != 1) {
    const int err = errno;
    qerror(kSocketbreakerTag).TSF("Ret:%_, errno:(%_, %_)", ret, err, strerror(err));
    broken_ = false;
    return false;
  }
  return true;
}

bool SocketBreaker::Clear() {
  ScopedLock lock(mutex_);
  char dummy[128];
  const ssize_t ret = read(pipes_[0], dummy, sizeof(dummy));
  if (ret < 0) {
    qverbose(kSocketbreakerTag).TSF("Ret=%0", ret);
    return false;
  }
  broken_ = false;
  return true;
}

void SocketBreaker::Close() {
  ScopedLock lock(mutex_);
  broken_ = true;
  ClosePipe(pipes_);
}
