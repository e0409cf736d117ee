// A failure capture that keeps every capture it is handed, for tests of what
// the native bridge reports to the network diagnosis.
#ifndef TESTS_SUPPORT_FAKE_FAILURE_CAPTURE_H_
#define TESTS_SUPPORT_FAKE_FAILURE_CAPTURE_H_

#include <ostream>
#include <string>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelFailureCapture.h"

class FakeFailureCapture : public QuorvelFailureCapture {
 public:
  struct Capture {
    std::string reason;
    std::string targetURL;
    std::string errorMessage;
    bool operator==(const Capture&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Capture& c) {
      return os << "{" << c.reason << ", " << c.targetURL << ", " << c.errorMessage << "}";
    }
  };

  void captureFailureWithReason(const std::string& reason, const std::string& targetURL,
                                const std::string& errorMessage) override {
    captures.push_back({reason, targetURL, errorMessage});
  }

  std::vector<Capture> captures;
};

#endif  // TESTS_SUPPORT_FAKE_FAILURE_CAPTURE_H_
