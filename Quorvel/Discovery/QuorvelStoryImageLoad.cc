/*
 * Hands each request to the installed override if there is one, else to the shared loader.
 */
#include "Quorvel/Discovery/QuorvelStoryImageLoad.h"

#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"

void LoadStoryImage(const std::string& url, std::function<void(QuorvelStoryImage)> done) {
  // An override holding an empty function counts as none, since calling it would throw.
  if (QuorvelStoryImageLoad* installed = ScopedStoryImageLoad::Current();
      installed != nullptr && *installed) {
    (*installed)(url, std::move(done));
    return;
  }
  QuorvelRemoteImageLoader::shared()->loadImage(url, std::move(done));
}
