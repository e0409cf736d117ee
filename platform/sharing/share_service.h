// Handing things to the rest of the desktop: the share sheet of a file (on
// the desktop: open it with the desktop's default application, or save a
// copy where the person chooses), opening an address with the desktop's
// handler, and opening the app's settings (the desktop has no settings page
// per app: the folder that holds the app's preferences is opened). Main
// thread only; completions run on the main queue.
#ifndef PLATFORM_SHARING_SHARE_SERVICE_H_
#define PLATFORM_SHARING_SHARE_SERVICE_H_

#include <functional>
#include <string>

#include "platform/foundation/scoped_override.h"

namespace platform::uikit {
class UIViewController;
}

namespace platform::sharing {

enum class ShareOutcome { opened, saved, cancelled, failed };

// The choices of the desktop's share sheet.
inline constexpr char kShareOpenTitle[] = "用默认应用打开";
inline constexpr char kShareSaveTitle[] = "保存副本";
inline constexpr char kShareCancelTitle[] = "取消";

class ShareService {
 public:
  virtual ~ShareService() = default;

  // The installed service (ScopedShareService), else the desktop's.
  static ShareService& shared();

  // Offers the file at |path| from |presenter| under |name| (the sheet's
  // title and the name a saved copy is given), made safe with
  // foundation::SafeFileName; the file's own name when nothing is left of it.
  // A file that came from elsewhere keeps a name of the app's on disk and is
  // offered under the one its sender gave it.
  virtual void shareFile(uikit::UIViewController& presenter, const std::string& path,
                         const std::string& name, std::function<void(ShareOutcome)> completion) = 0;
  // |completion| gets whether the desktop took the address.
  virtual void openURL(const std::string& url, std::function<void(bool)> completion) = 0;
  virtual void openApplicationSettings(std::function<void(bool)> completion) = 0;
};

using ScopedShareService = foundation::ScopedOverride<ShareService*>;

}  // namespace platform::sharing

#endif  // PLATFORM_SHARING_SHARE_SERVICE_H_
