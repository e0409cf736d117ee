// What the session store asks of the application shell: the App API
// address of the environment, the quiet hours kept per account, the caches
// the session reset empties, the link-preview loader and the crash report
// offered with a log upload.
#ifndef QUORVEL_SESSIONSTORE_QUORVELAPPSHELLINTERFACE_H_
#define QUORVEL_SESSIONSTORE_QUORVELAPPSHELLINTERFACE_H_

#include <functional>
#include <optional>
#include <string>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/AppShell/QuorvelQuietHours.h"
#include "Quorvel/NativeBridge/QuorvelLinkPreview.h"

class QuorvelAppShellInterface {
 public:
  virtual ~QuorvelAppShellInterface() = default;

  // The environment's App API base URL; empty when none is configured.
  virtual std::string apiBaseURLString() = 0;

  virtual QuorvelQuietHours quietHours(const std::string& accountUserId) = 0;
  virtual void setQuietHours(const QuorvelQuietHours& hours, const std::string& accountUserId) = 0;

  // The image loader's memory cache (its generation moves on) and the media
  // cache folder.
  virtual void clearImageCache() = 0;
  virtual void clearMediaCache() = 0;

  // The preview of the page at |url|, or its fallback; |completion| runs on
  // the main queue.
  virtual void loadLinkPreview(const std::string& url,
                               std::function<void(QuorvelLinkPreview)> completion) = 0;

  // The crash report of a previous run as an upload file; none when there is
  // none or it is empty.
  virtual std::optional<QuorvelLogUploadFile> pendingCrashReportAttachment() = 0;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELAPPSHELLINTERFACE_H_
