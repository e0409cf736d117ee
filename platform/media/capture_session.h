// A camera capture session for reading QR codes: the default camera as input,
// an output that finds QR codes in its frames, and a preview of the picture.
// Starting and stopping are wishes: each is carried out in order on the
// session's one serial queue, where a step applies the latest wish, so quick
// start-stop-start sequences end in the state last asked for and never run
// two camera changes at once. Everything else is main thread only.
#ifndef PLATFORM_MEDIA_CAPTURE_SESSION_H_
#define PLATFORM_MEDIA_CAPTURE_SESSION_H_

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/uikit/view.h"

namespace platform::media {

enum class CaptureSetupResult {
  configured,
  noCamera,       // no video camera
  inputFailed,    // the camera cannot be opened
  inputRefused,   // the session cannot take the camera
  outputRefused,  // the session cannot take the QR-code output
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  using CodeHandler = std::function<void(const std::vector<std::string>& texts)>;

  virtual ~CaptureSession() = default;
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Adds the input and the QR-code output; once configured, later calls
  // answer configured and add nothing.
  virtual CaptureSetupResult configureForQrCodes() = 0;
  // The camera picture, filling the view (aspect fill); the same view on
  // every call.
  virtual std::shared_ptr<uikit::UIView> previewView() = 0;

  // The texts of the codes found in one frame, on the main queue, the first
  // found first. Frames without a code report nothing.
  void setCodeHandler(CodeHandler handler);

  void startRunning();
  void stopRunning();
  // As last carried out on the serial queue.
  bool isRunning() const { return running_.load(); }

 protected:
  explicit CaptureSession(dispatch::Queue& serialQueue) : queue_(serialQueue) {}
  // On the serial queue: true when the camera runs afterwards.
  virtual bool startCamera() = 0;
  virtual void stopCamera() = 0;
  // From any thread: codes found in a frame.
  void deliverCodes(std::vector<std::string> texts);

 private:
  void applyWish();

  dispatch::Queue& queue_;
  std::atomic<bool> wanted_{false};
  std::atomic<bool> running_{false};
  std::mutex handler_lock_;
  std::shared_ptr<CodeHandler> handler_;
};

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_CAPTURE_SESSION_H_
