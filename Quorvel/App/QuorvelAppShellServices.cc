/*
 * Lets the session store reach app-wide services through one interface. Each call is passed
 * straight on and nothing is cached here: quiet hours go to the settings object given at
 * construction, the rest to static functions or shared instances.
 */
#include "Quorvel/App/QuorvelAppShellServices.h"

#include "Quorvel/AppShell/AppContext.h"
#include "Quorvel/AppShell/AppDebug.h"
#include "Quorvel/AppShell/Loaders/QuorvelLinkPreviewLoader.h"
#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"

std::string QuorvelAppShellServices::apiBaseURLString() { return AppContext::apiBaseURLString(); }

QuorvelQuietHours QuorvelAppShellServices::quietHours(const std::string& accountUserId) {
  return settings_.quietHours(accountUserId);
}

void QuorvelAppShellServices::setQuietHours(const QuorvelQuietHours& hours,
                                            const std::string& accountUserId) {
  settings_.setQuietHours(hours, accountUserId);
}

void QuorvelAppShellServices::clearImageCache() {
  QuorvelRemoteImageLoader::shared()->clearCache();
}

void QuorvelAppShellServices::clearMediaCache() {
  QuorvelRemoteMediaLoader::shared()->clearCache();
}

void QuorvelAppShellServices::loadLinkPreview(const std::string& url,
                                              std::function<void(QuorvelLinkPreview)> completion) {
  // The completion is handed over whole; this class neither calls it nor keeps it.
  QuorvelLinkPreviewLoader::shared().loadPreview(url, std::move(completion));
}

std::optional<QuorvelLogUploadFile> QuorvelAppShellServices::pendingCrashReportAttachment() {
  // The leading :: is required: without it the name would find this method, which takes no
  // argument.
  return ::pendingCrashReportAttachment(sharedCrashReporter());
}
