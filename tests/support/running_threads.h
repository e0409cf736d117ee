// Counts this process's threads that are still running their code. A thread
// that was joined can stay in the process's thread list a moment longer while
// the kernel finishes its exit; it is marked as exiting by then, so a test may
// check "no thread left" at once after a join instead of waiting it out.
#ifndef TESTS_SUPPORT_RUNNING_THREADS_H_
#define TESTS_SUPPORT_RUNNING_THREADS_H_

#include <cstddef>
#include <functional>
#include <string>

namespace qtest {

// Threads not yet exiting whose name (as the kernel keeps it, at most 15
// bytes) |name_matches| accepts; every such thread without a filter.
size_t RunningThreads(const std::function<bool(const std::string&)>& name_matches = nullptr);

}  // namespace qtest

#endif  // TESTS_SUPPORT_RUNNING_THREADS_H_
