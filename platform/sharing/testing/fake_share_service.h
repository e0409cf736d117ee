// A share service for tests: it records every file shared, address opened
// and settings request, and answers with the test's outcomes.
#ifndef PLATFORM_SHARING_TESTING_FAKE_SHARE_SERVICE_H_
#define PLATFORM_SHARING_TESTING_FAKE_SHARE_SERVICE_H_

#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/sharing/share_service.h"

namespace platform::sharing::testing {

class FakeShareService : public ShareService {
 public:
  void shareFile(uikit::UIViewController& /*presenter*/, const std::string& path,
                 const std::string& name, std::function<void(ShareOutcome)> completion) override {
    sharedFiles.push_back(path);
    sharedNames.push_back(name);
    Answer(std::move(completion), shareOutcome);
  }
  void openURL(const std::string& url, std::function<void(bool)> completion) override {
    openedURLs.push_back(url);
    Answer(std::move(completion), opens);
  }
  void openApplicationSettings(std::function<void(bool)> completion) override {
    ++settingsOpened;
    Answer(std::move(completion), opens);
  }

  ShareOutcome shareOutcome = ShareOutcome::opened;
  bool opens = true;
  std::vector<std::string> sharedFiles;
  std::vector<std::string> sharedNames;  // as given, before they are made safe
  std::vector<std::string> openedURLs;
  int settingsOpened = 0;

 private:
  template <class F, class V>
  static void Answer(F completion, V value) {
    if (completion) dispatch::MainQueue().Async([completion, value] { completion(value); });
  }
};

}  // namespace platform::sharing::testing

#endif  // PLATFORM_SHARING_TESTING_FAKE_SHARE_SERVICE_H_
