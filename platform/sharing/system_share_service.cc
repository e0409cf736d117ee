// The desktop's sharing: an action sheet choosing between the desktop's
// default application for the file and a copy saved where the person picks,
// in the desktop's save dialog (or the toolkit's, as a window of its own);
// addresses go to the desktop's handler.
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/dispatch/global_queues.h"
#include "platform/foundation/app_folders.h"
#include "platform/sharing/share_service.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/application.h"
#include "platform/uikit/desktop_dialog.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::sharing {
namespace {

using Completion = std::function<void(ShareOutcome)>;

// Posts the outcome to the main queue, so a completion is never called from inside the action or
// signal that caused it, and the worker thread can use this too. An empty completion is skipped,
// since calling an empty std::function throws.
void Answer(const Completion& completion, ShareOutcome outcome) {
  if (completion) dispatch::MainQueue().Async([completion, outcome] { completion(outcome); });
}

// Shows a save dialog and returns at once; the answer follows from one of the two signals
// connected below. The dialog has no owner here and deletes itself when closed.
void SaveCopy(QWidget* parent, const std::string& path, Completion completion) {
  auto* dialog = new QFileDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->selectFile(uikit::ToQString(std::filesystem::path(path).filename().string()));
  // Shared by both handlers so that one dialog gives one answer: whichever signal comes first sets
  // the flag, and the other finds it set. After a selection, the finished signal therefore does
  // not report cancelled as well.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [answered, path, completion](const QString& target) {
                     if (answered->exchange(true)) return;
                     // The copy may be large: off the main thread.
                     dispatch::GlobalQueue(dispatch::QualityOfService::kUserInitiated)
                         .Async([path, target = uikit::FromQString(target), completion] {
                           // The error_code overload reports a missing source or an unwritable
                           // target through ec instead of throwing on the worker thread. The
                           // lambda holds copies of both paths because the dialog may be gone
                           // before the copy ends.
                           std::error_code ec;
                           std::filesystem::copy_file(
                               path, target, std::filesystem::copy_options::overwrite_existing, ec);
                           Answer(completion, ec ? ShareOutcome::failed : ShareOutcome::saved);
                         });
                   });
  // finished is emitted for accepted and rejected dialogs alike, so its result code is ignored and
  // the flag decides whether the person cancelled.
  QObject::connect(dialog, &QDialog::finished, dialog, [answered, completion](int) {
    if (!answered->exchange(true)) Answer(completion, ShareOutcome::cancelled);
  });
  uikit::ShowAsOwnWindow(dialog, parent);
}

class SystemShareService : public ShareService {
 public:
  void shareFile(uikit::UIViewController& presenter, const std::string& path,
                 std::function<void(ShareOutcome)> completion) override {
    using uikit::UIAlertAction;
    using uikit::UIAlertActionStyle;
    auto sheet =
        uikit::UIAlertController::make(std::filesystem::path(path).filename().string(),
                                       std::nullopt, uikit::UIAlertControllerStyle::actionSheet);
    // The sheet's action keeps only a weak reference, so an open sheet does not prolong the
    // presenter's life. shared_from_this() needs a presenter that is already owned by a
    // shared_ptr.
    std::weak_ptr<uikit::UIViewController> weak = presenter.shared_from_this();
    sheet->addAction(UIAlertAction::make(
        kShareOpenTitle, UIAlertActionStyle::defaultStyle, [path, completion](UIAlertAction&) {
          // fromLocalFile turns the path into a proper file address, so characters such as # or ?
          // stay part of the name. A true result means that the desktop took the request, not that
          // an application has shown the file.
          const bool opened =
              QDesktopServices::openUrl(QUrl::fromLocalFile(uikit::ToQString(path)));
          Answer(completion, opened ? ShareOutcome::opened : ShareOutcome::failed);
        }));
    sheet->addAction(UIAlertAction::make(kShareSaveTitle, UIAlertActionStyle::defaultStyle,
                                         [weak, path, completion](UIAlertAction&) {
                                           // The window is looked up when the action is chosen,
                                           // not when the sheet is built. If the presenter has
                                           // gone by then, the dialog is shown with a null parent.
                                           auto owner = weak.lock();
                                           QWidget* parent =
                                               owner ? ToQWidget(owner->view()->nativeWidget())
                                                           ->window()
                                                     : nullptr;
                                           SaveCopy(parent, path, completion);
                                         }));
    // Having the cancel style, this action is also the one the sheet's back key chooses, so Escape
    // gives the cancelled outcome too.
    sheet->addAction(UIAlertAction::make(
        kShareCancelTitle, UIAlertActionStyle::cancel,
        [completion](UIAlertAction&) { Answer(completion, ShareOutcome::cancelled); }));
    presenter.present(sheet, true);
  }

  void openURL(const std::string& url, std::function<void(bool)> completion) override {
    uikit::UIApplication::shared().openURL(url, std::move(completion));
  }

  void openApplicationSettings(std::function<void(bool)> completion) override {
    const std::string folder = foundation::ApplicationSupportDirectory() + "/Preferences";
    std::error_code ec;
    // An existing folder is not an error. A failure does not throw and does not stop the call: the
    // completion gets whatever opening the address answers.
    std::filesystem::create_directories(folder, ec);
    uikit::UIApplication::shared().openURL(
        uikit::FromQString(QUrl::fromLocalFile(uikit::ToQString(folder)).toString()),
        std::move(completion));
  }
};

}  // namespace

ShareService& ShareService::shared() {
  // Built on the first call and kept until the program ends. It has no state of its own, so all
  // callers can share it.
  static SystemShareService service;
  return foundation::InstalledOr<ShareService>(service);
}

}  // namespace platform::sharing
