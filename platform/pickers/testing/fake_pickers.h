// Pickers and a photo library for tests: each presentation is recorded with
// its configuration and waits until the test answers it as a person would
// (with files, or cancelling); answers reach the caller on the main queue.
#ifndef PLATFORM_PICKERS_TESTING_FAKE_PICKERS_H_
#define PLATFORM_PICKERS_TESTING_FAKE_PICKERS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/pickers/photo_library.h"
#include "platform/pickers/pickers.h"

namespace platform::pickers::testing {

// Lets a test play the person in front of a picker. A present call parks its completion in the
// slot for its kind, and pickPhotos, pickDocuments or takePhoto later empties that slot through
// Answer. The photo library needs no such second step: it answers each request by itself, with
// values the test has put in its public fields. Both post their completions to the main queue, so
// a test must let that queue run before it looks for a result.
class FakePickers : public Pickers {
 public:
  enum class Kind { photo, document, camera };
  // Only the configuration of the matching kind is filled in, and a camera leaves both at their
  // defaults. |presenter| is not owned and is valid only while the controller lives.
  struct Presentation {
    Kind kind;
    uikit::UIViewController* presenter;
    PhotoPickerConfiguration photo;
    DocumentPickerConfiguration document;
  };

  void presentPhotoPicker(uikit::UIViewController& presenter,
                          const PhotoPickerConfiguration& configuration,
                          std::function<void(std::vector<PickedItem>)> completion) override {
    presentations.push_back({Kind::photo, &presenter, configuration, {}});
    // There is one slot a kind: presenting again before an answer replaces the waiting completion,
    // though both presentations stay recorded.
    photo_ = std::move(completion);
  }
  void presentDocumentPicker(uikit::UIViewController& presenter,
                             const DocumentPickerConfiguration& configuration,
                             std::function<void(std::vector<std::string>)> completion) override {
    presentations.push_back({Kind::document, &presenter, {}, configuration});
    document_ = std::move(completion);
  }
  bool isCameraAvailable() override { return cameraAvailable; }
  void presentCamera(uikit::UIViewController& presenter,
                     std::function<void(std::shared_ptr<uikit::UIImage>)> completion) override {
    presentations.push_back({Kind::camera, &presenter, {}, {}});
    camera_ = std::move(completion);
  }

  // The person picks these files (none: cancels). False when no such picker
  // is waiting.
  bool pickPhotos(std::vector<std::string> paths) {
    // The lambda is called on the spot to turn paths into items; no paths give an empty vector,
    // which is the cancelled answer.
    return Answer(photo_, [paths] {
      std::vector<PickedItem> items;
      for (const std::string& path : paths) items.emplace_back(path);
      return items;
    }());
  }
  bool pickDocuments(std::vector<std::string> paths) { return Answer(document_, std::move(paths)); }
  bool takePhoto(std::shared_ptr<uikit::UIImage> photo) {
    return Answer(camera_, std::move(photo));
  }

  bool cameraAvailable = false;
  std::vector<Presentation> presentations;

 private:
  template <class F, class V>
  static bool Answer(F& waiting, V value) {
    // Empty when nothing was presented or when the presentation has already been answered.
    if (!waiting) return false;
    // The slot is emptied now, not when the queue runs. A second answer to the same presentation
    // therefore returns false, and a completion that presents again finds its slot free.
    dispatch::MainQueue().Async([completion = std::exchange(waiting, nullptr),
                                 value = std::move(value)] { completion(value); });
    return true;
  }

  std::function<void(std::vector<PickedItem>)> photo_;
  std::function<void(std::vector<std::string>)> document_;
  std::function<void(std::shared_ptr<uikit::UIImage>)> camera_;
};

class FakePhotoLibrary : public PhotoLibrary {
 public:
  PhotoAuthorizationStatus addOnlyAuthorizationStatus() override { return status; }
  void requestAddOnlyAuthorization(
      std::function<void(PhotoAuthorizationStatus)> completion) override {
    ++authorizationRequests;
    // |status| changes only when the queue runs, so a test still reads the old value right after
    // the request. The block uses this object, which must outlive it.
    dispatch::MainQueue().Async([this, completion = std::move(completion)] {
      status = answer;
      completion(answer);
    });
  }
  void saveImage(const uikit::UIImage& image,
                 std::function<void(bool, std::optional<std::string>)> completion) override {
    // Recorded at once and before the outcome, so a save that is set to fail is listed too.
    saved.push_back(image.CGImage());
    // The outcome is captured at the call; changing |saveFails| or |savedPath| afterwards affects
    // later saves only.
    dispatch::MainQueue().Async(
        [fails = saveFails, path = savedPath, completion = std::move(completion)] {
          completion(!fails, fails ? std::string("save failed") : path);
        });
  }

  PhotoAuthorizationStatus status = PhotoAuthorizationStatus::authorized;
  // What the next request delivers and then leaves in |status|; it is read when the queued block
  // runs.
  PhotoAuthorizationStatus answer = PhotoAuthorizationStatus::authorized;
  bool saveFails = false;
  // Where a saved picture went.
  std::string savedPath = "/pictures/Quorvel/quorvel-1.png";
  int authorizationRequests = 0;
  std::vector<uikit::CGImageRef> saved;
};

}  // namespace platform::pickers::testing

#endif  // PLATFORM_PICKERS_TESTING_FAKE_PICKERS_H_
