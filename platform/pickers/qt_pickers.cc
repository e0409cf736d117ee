// The desktop's pickers: the desktop's file dialog where it offers one, else
// the toolkit's as a window of its own that fits the screen; the main queue
// keeps running while it is open. Name filters for the kind asked for; the
// camera is a small dialog with Qt Multimedia's viewfinder, in a module of its
// own (camera_capture_module.h). Without the module the desktop has no camera.
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/dispatch/global_queues.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/uuid.h"
#include "platform/pickers/camera_capture_module.h"
#include "platform/pickers/pickers.h"
#include "platform/uikit/desktop_dialog.h"
#include "platform/uikit/qt_conversions.h"
#include "platform/uikit/view_controller.h"

namespace platform::pickers {
namespace {

constexpr char kImageFilter[] = "图片 (*.jpg *.jpeg *.png *.gif *.webp *.heic *.bmp)";
constexpr char kVideoFilter[] = "视频 (*.mp4 *.mov *.m4v *.webm *.mkv *.avi)";
constexpr char kAnyFilter[] = "所有文件 (*)";

QWidget* ParentOf(uikit::UIViewController& presenter) {
  uikit::EnsureToolkit();
  QWidget* widget = ToQWidget(presenter.view()->nativeWidget());
  return widget != nullptr ? widget->window() : nullptr;
}

// Where a person's files of |location| live: that folder of theirs when it
// exists, else their home; never the program's working folder.
QString StartFolder(std::optional<QStandardPaths::StandardLocation> location) {
  if (location) {
    const QString folder = QStandardPaths::writableLocation(*location);
    if (!folder.isEmpty() && QDir(folder).exists() && folder != QDir::homePath()) return folder;
  }
  return QDir::homePath();
}

// Opens a file dialog in |folder|; |done| gets the chosen paths (none when
// cancelled) exactly once.
void OpenFileDialog(QWidget* parent, const QString& folder, const QStringList& filters,
                    bool multiple, std::function<void(std::vector<std::string>)> done) {
  auto* dialog = new QFileDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setDirectory(folder);
  dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilters(filters);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto answer = [answered, done = std::move(done)](std::vector<std::string> paths) {
    if (answered->exchange(true)) return;
    dispatch::MainQueue().Async([done, paths = std::move(paths)] { done(paths); });
  };
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [answer](const QStringList& files) {
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(uikit::FromQString(f));
    answer(std::move(paths));
  });
  QObject::connect(dialog, &QDialog::finished, dialog, [answer](int) { answer({}); });
  uikit::ShowAsOwnWindow(dialog, parent);
}

// Copies |paths| into a fresh folder of the app's temporary folder, off the
// main thread; files that cannot be copied are left out.
void CopyIntoInbox(std::vector<std::string> paths,
                   std::function<void(std::vector<std::string>)> done) {
  dispatch::GlobalQueue(dispatch::QualityOfService::kUserInitiated)
      .Async([paths = std::move(paths), done = std::move(done)] {
        namespace fs = std::filesystem;
        std::vector<std::string> copies;
        const fs::path inbox =
            fs::path(foundation::TemporaryDirectory()) / "Inbox" / foundation::NewUuidString();
        std::error_code ec;
        fs::create_directories(inbox, ec);
        for (const std::string& path : paths) {
          const fs::path target = inbox / fs::path(path).filename();
          if (!ec && fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec))
            copies.push_back(target.string());
          ec.clear();
        }
        dispatch::MainQueue().Async([done, copies = std::move(copies)] { done(copies); });
      });
}

class SystemPickers : public Pickers {
 public:
  void presentPhotoPicker(uikit::UIViewController& presenter,
                          const PhotoPickerConfiguration& configuration,
                          std::function<void(std::vector<PickedItem>)> completion) override {
    QStringList filters;
    if (configuration.filter != PhotoFilter::videos) filters << kImageFilter;
    if (configuration.filter != PhotoFilter::images) filters << kVideoFilter;
    const int limit = configuration.selectionLimit;
    std::optional<QStandardPaths::StandardLocation> folder;
    if (configuration.filter == PhotoFilter::images) folder = QStandardPaths::PicturesLocation;
    if (configuration.filter == PhotoFilter::videos) folder = QStandardPaths::MoviesLocation;
    OpenFileDialog(ParentOf(presenter), StartFolder(folder), filters, limit != 1,
                   [limit, completion = std::move(completion)](std::vector<std::string> paths) {
                     std::vector<PickedItem> items;
                     for (const std::string& path : paths) {
                       if (limit > 0 && int(items.size()) == limit) break;
                       items.emplace_back(path);
                     }
                     completion(std::move(items));
                   });
  }

  void presentDocumentPicker(uikit::UIViewController& presenter,
                             const DocumentPickerConfiguration& configuration,
                             std::function<void(std::vector<std::string>)> completion) override {
    QStringList filters;
    for (ContentType type : configuration.types) {
      if (type == ContentType::image) filters << kImageFilter;
      if (type == ContentType::movie) filters << kVideoFilter;
    }
    filters << kAnyFilter;
    const bool copy = configuration.asCopy;
    OpenFileDialog(ParentOf(presenter), StartFolder(std::nullopt), filters,
                   configuration.allowsMultipleSelection,
                   [copy, completion = std::move(completion)](std::vector<std::string> paths) {
                     if (!copy || paths.empty()) return completion(std::move(paths));
                     CopyIntoInbox(std::move(paths), completion);
                   });
  }

  bool isCameraAvailable() override {
    const CameraCaptureModule* camera = LoadedCameraCapture();
    return camera != nullptr && camera->hasCamera();
  }

  void presentCamera(uikit::UIViewController& presenter,
                     std::function<void(std::shared_ptr<uikit::UIImage>)> completion) override {
    if (!isCameraAvailable()) {
      dispatch::MainQueue().Async([completion = std::move(completion)] { completion(nullptr); });
      return;
    }
    LoadedCameraCapture()->present(ParentOf(presenter), std::move(completion));
  }
};

}  // namespace

Pickers& Pickers::shared() {
  static SystemPickers pickers;
  return foundation::InstalledOr<Pickers>(pickers);
}

}  // namespace platform::pickers
