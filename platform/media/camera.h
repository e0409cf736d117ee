// The camera as the app sees it: access, whether there is one, and capture
// sessions. The desktop asks no one: access is granted when a camera exists,
// else denied. Main thread only; completions run on the main queue.
#ifndef PLATFORM_MEDIA_CAMERA_H_
#define PLATFORM_MEDIA_CAMERA_H_

#include <functional>
#include <memory>

#include "platform/foundation/scoped_override.h"
#include "platform/media/capture_session.h"

namespace platform::media {

enum class CameraAuthorizationStatus { notDetermined, restricted, denied, authorized };

class Camera {
 public:
  virtual ~Camera() = default;

  // The installed camera (ScopedCamera), else the system's.
  static Camera& shared();

  virtual CameraAuthorizationStatus authorizationStatus() = 0;
  virtual void requestAccess(std::function<void(bool granted)> completion) = 0;
  // A video camera exists.
  virtual bool hasCamera() = 0;
  // A new, unconfigured session.
  virtual std::shared_ptr<CaptureSession> makeCaptureSession() = 0;
};

using ScopedCamera = foundation::ScopedOverride<Camera*>;

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_CAMERA_H_
