// The text a failed pthread call is reported with: "0 == NAME" for an error
// the call is known to return, "0 == ret" for any other.
#ifndef CORE_COMM_THREAD_PTHREAD_ERROR_TEXT_H_
#define CORE_COMM_THREAD_PTHREAD_ERROR_TEXT_H_

#include <initializer_list>

// |known| lists the errno values the call may return, each of EAGAIN, EBUSY,
// EDEADLK, EINVAL, ENOMEM and EPERM.
const char* PthreadErrorText(int ret, std::initializer_list<int> known);

#endif  // CORE_COMM_THREAD_PTHREAD_ERROR_TEXT_H_
