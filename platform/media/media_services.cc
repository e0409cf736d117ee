// The media headers' public functions in the program: an installed
// replacement first, else the media module's own, the module opened on the
// first call. Without the module each answers as on a machine without the
// service: no writers or players, no sound input, no camera. (Facts and
// stills of files are the media files module's: files/.)
#include "platform/dispatch/global_queues.h"
#include "platform/media/media_module.h"

namespace platform::media {
namespace {

// The way into the module for the functions below. They take null to mean that it could not be
// loaded, and each then gives its own fallback.
const MediaModule* Module() {
  return modules::LoadModuleTable<MediaModule>("quorvel_media", "QuorvelMediaModule");
}

constexpr char kNoModule[] = "the media module is unavailable";

// The sound session used when there is no module. Setting a category and activating succeed, so
// callers carry on as usual, while recording is denied and no input is reported.
class SilentAudioSession : public AudioSession {
 public:
  bool setCategory(AudioSessionCategory, AudioSessionMode, unsigned) override { return true; }
  bool setActive(bool, bool) override { return true; }
  RecordPermission recordPermission() override { return RecordPermission::denied; }
  bool hasSoundInput() override { return false; }
  void requestRecordPermission(std::function<void(bool granted)> completion) override {
    // The refusal is posted to the main queue, so the completion does not run inside this call.
    dispatch::MainQueue().Async([completion = std::move(completion)] { completion(false); });
  }
};

// The session NoCamera hands out, so that its callers get an object and not null: setup reports
// noCamera, starting fails and the preview is a plain black view.
class CameraLessSession : public CaptureSession {
 public:
  CameraLessSession() : CaptureSession(dispatch::MainQueue()) {}
  CaptureSetupResult configureForQrCodes() override { return CaptureSetupResult::noCamera; }
  std::shared_ptr<uikit::UIView> previewView() override {
    // Made on the first request and then kept, so repeated calls return the same view.
    if (preview_ == nullptr) {
      preview_ = std::make_shared<uikit::UIView>();
      preview_->setBackgroundColor(uikit::UIColor::black());
    }
    return preview_;
  }

 protected:
  bool startCamera() override { return false; }
  void stopCamera() override {}

 private:
  std::shared_ptr<uikit::UIView> preview_;
};

// The camera used when there is no module. It answers denied both at once and through the
// completion, which arrives on the main queue as in SilentAudioSession.
class NoCamera : public Camera {
 public:
  CameraAuthorizationStatus authorizationStatus() override {
    return CameraAuthorizationStatus::denied;
  }
  void requestAccess(std::function<void(bool granted)> completion) override {
    dispatch::MainQueue().Async([completion = std::move(completion)] { completion(false); });
  }
  bool hasCamera() override { return false; }
  std::shared_ptr<CaptureSession> makeCaptureSession() override {
    return std::make_shared<CameraLessSession>();
  }
};

// Black, and never playing, as the player shows what it cannot play.
class UnplayableVideoView : public VideoPlayerView {
 public:
  explicit UnplayableVideoView(std::string url) : url_(std::move(url)) {
    setBackgroundColor(uikit::UIColor::black());
  }
  // The url is kept although nothing is loaded from it, so that callers can still read back what
  // they passed.
  const std::string& url() const override { return url_; }
  void play() override {}
  void pause() override {}
  bool isPlaying() const override { return false; }

 private:
  std::string url_;
};

}  // namespace

std::unique_ptr<AacFileWriter> AacFileWriter::Create(const std::string& path, int sampleRate,
                                                     int channels, int bitRate,
                                                     std::string* error) {
  // No replacement is looked up for the writers: they come from the module, or the caller gets
  // null and, if it asked for one, the error text.
  if (const MediaModule* module = Module())
    return module->createAacFileWriter(path, sampleRate, channels, bitRate, error);
  if (error != nullptr) *error = kNoModule;
  return nullptr;
}

std::unique_ptr<MovieFileWriter> MovieFileWriter::Create(const std::string& path,
                                                         const MovieSettings& settings,
                                                         std::string* error) {
  if (const MediaModule* module = Module())
    return module->createMovieFileWriter(path, settings, error);
  if (error != nullptr) *error = kNoModule;
  return nullptr;
}

std::shared_ptr<AudioPlayer> MakeAudioPlayer(const std::string& path) {
  // An installed factory has the last word: a null it returns is passed on and the module is not
  // asked. An installed but empty function counts as none and falls through to the module.
  if (AudioPlayerFactory* factory = ScopedAudioPlayerFactory::Current();
      factory != nullptr && *factory) {
    return (*factory)(path);
  }
  const MediaModule* module = Module();
  return module != nullptr ? module->makeAudioPlayer(path) : nullptr;
}

std::shared_ptr<AudioRecorder> MakeAudioRecorder(const std::string& path,
                                                 const AudioRecorderSettings& settings) {
  if (AudioRecorderFactory* factory = ScopedAudioRecorderFactory::Current();
      factory != nullptr && *factory) {
    return (*factory)(path, settings);
  }
  const MediaModule* module = Module();
  return module != nullptr ? module->makeAudioRecorder(path, settings) : nullptr;
}

std::shared_ptr<VideoPlayerView> MakeVideoPlayerView(const std::string& url) {
  if (VideoPlayerViewFactory* factory = ScopedVideoPlayerViewFactory::Current();
      factory != nullptr && *factory) {
    return (*factory)(url);
  }
  // Unlike the sound player and recorder, a missing module does not mean null here: the caller
  // gets a black view it can still put on screen.
  if (const MediaModule* module = Module()) return module->makeVideoPlayerView(url);
  return std::make_shared<UnplayableVideoView>(url);
}

// The module is opened only once no replacement is installed, so that tests
// with fakes do not load it.
AudioSession& AudioSession::shared() {
  // Looked up on each call, ahead of the static below, so a replacement takes effect even after
  // the real session has been made.
  if (AudioSession** installed = foundation::ScopedOverride<AudioSession*>::Current())
    return **installed;
  // Chosen by the first call that finds no replacement, then kept until the process ends. The
  // fallback is not deleted, so references to it stay valid.
  static AudioSession* const session = [] {
    const MediaModule* module = Module();
    return module != nullptr ? &module->audioSession() : new SilentAudioSession();
  }();
  return *session;
}

Camera& Camera::shared() {
  if (Camera** installed = foundation::ScopedOverride<Camera*>::Current()) return **installed;
  // The same one-time choice as for the sound session: if the module cannot be loaded at this
  // moment, NoCamera remains the answer for later calls too.
  static Camera* const camera = [] {
    const MediaModule* module = Module();
    return module != nullptr ? &module->camera() : new NoCamera();
  }();
  return *camera;
}

}  // namespace platform::media
