// How the story screens load pictures: through the shared image loader,
// unless a test installed a loader of its own. Completions run on the main
// queue, with the image or none.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYIMAGELOAD_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYIMAGELOAD_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/scoped_override.h"
#include "platform/graphics/image.h"

using QuorvelStoryImage = std::shared_ptr<platform::uikit::UIImage>;
using QuorvelStoryImageLoad =
    std::function<void(const std::string& url, std::function<void(QuorvelStoryImage)> done)>;
using ScopedStoryImageLoad = platform::foundation::ScopedOverride<QuorvelStoryImageLoad>;

void LoadStoryImage(const std::string& url, std::function<void(QuorvelStoryImage)> done);

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYIMAGELOAD_H_
