#include "tests/support/uikit_driver/kept_main_loop.h"

#include <memory>
#include <mutex>
#include <vector>

namespace qtest {

KeptMainLoop& KeptMainLoop::Make(platform::dispatch::WallTime wallStart) {
  static std::mutex mutex;
  // Never destroyed: threads still running at exit may post into these.
  static auto* kept = new std::vector<std::unique_ptr<KeptMainLoop>>();
  std::lock_guard<std::mutex> lock(mutex);
  kept->push_back(std::make_unique<KeptMainLoop>(wallStart));
  return *kept->back();
}

}  // namespace qtest
