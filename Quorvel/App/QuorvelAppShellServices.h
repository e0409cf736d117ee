// The app shell's services as the session store reaches them: the
// environment's App API address, the per-account quiet hours in the app's
// settings, the shared image and media loaders' caches, the shared
// link-preview loader and the crash report of the IM client bridge.
#ifndef QUORVEL_APP_QUORVELAPPSHELLSERVICES_H_
#define QUORVEL_APP_QUORVELAPPSHELLSERVICES_H_

#include "Quorvel/AppShell/AppSettings.h"
#include "Quorvel/SessionStore/QuorvelAppShellInterface.h"

class QuorvelAppShellServices : public QuorvelAppShellInterface {
 public:
  // |settings| must outlive the services.
  explicit QuorvelAppShellServices(AppSettings& settings) : settings_(settings) {}

  std::string apiBaseURLString() override;
  QuorvelQuietHours quietHours(const std::string& accountUserId) override;
  void setQuietHours(const QuorvelQuietHours& hours, const std::string& accountUserId) override;
  void clearImageCache() override;
  void clearMediaCache() override;
  void loadLinkPreview(const std::string& url,
                       std::function<void(QuorvelLinkPreview)> completion) override;
  std::optional<QuorvelLogUploadFile> pendingCrashReportAttachment() override;

 private:
  AppSettings& settings_;
};

#endif  // QUORVEL_APP_QUORVELAPPSHELLSERVICES_H_
