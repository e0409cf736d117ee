// Where the native bridge hands a failed operation for a network diagnosis:
// a reason, the IM server's URL and a message. Never fails towards the caller.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELFAILURECAPTURE_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELFAILURECAPTURE_H_

#include <string>

class QuorvelFailureCapture {
 public:
  virtual ~QuorvelFailureCapture() = default;
  virtual void captureFailureWithReason(const std::string& reason, const std::string& targetURL,
                                        const std::string& errorMessage) = 0;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELFAILURECAPTURE_H_
