// The table of the pickers' camera module (quorvel_camera_capture.so,
// camera_capture_module.cc): Qt Multimedia is loaded with the first look
// for a camera rather than with the program.
#ifndef PLATFORM_PICKERS_CAMERA_CAPTURE_MODULE_H_
#define PLATFORM_PICKERS_CAMERA_CAPTURE_MODULE_H_

#include <functional>
#include <memory>

#include "platform/graphics/image.h"
#include "platform/modules/loadable_module.h"

class QWidget;

namespace platform::pickers {

struct CameraCaptureModule : modules::ModuleTable {
  static constexpr int kVersion = 1;
  // A video camera exists.
  bool (*hasCamera)();
  // Opens the camera dialog over |parent|; |done| gets the picture taken,
  // or null, on the main queue.
  void (*present)(QWidget* parent, std::function<void(std::shared_ptr<uikit::UIImage>)> done);
};

// Null, logged, where the module cannot be opened.
inline const CameraCaptureModule* LoadedCameraCapture() {
  return modules::LoadModuleTable<CameraCaptureModule>("quorvel_camera_capture",
                                                       "QuorvelCameraCaptureModule");
}

}  // namespace platform::pickers

#endif  // PLATFORM_PICKERS_CAMERA_CAPTURE_MODULE_H_
