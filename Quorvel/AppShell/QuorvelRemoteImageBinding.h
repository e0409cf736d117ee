// How a view shows the image of an address: it remembers the address it shows
// and the load it started, so that an answer for an address it no longer
// shows is dropped. The keep variant leaves an image in place when asked for
// the address it already shows; the restart variant always loads again.
// Main queue only. A view owns its binding; an answer arriving after the
// binding is gone does nothing.
#ifndef QUORVEL_APPSHELL_QUORVELREMOTEIMAGEBINDING_H_
#define QUORVEL_APPSHELL_QUORVELREMOTEIMAGEBINDING_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"

class QuorvelRemoteImageBinding {
 public:
  enum class Variant { keep, restart };

  // What the binding does to its view.
  struct View {
    std::function<bool()> hasImage;
    std::function<void()> showPlaceholder;
    std::function<void(const QuorvelRemoteImageLoader::Image&)> showImage;
  };

  explicit QuorvelRemoteImageBinding(View view, std::shared_ptr<QuorvelRemoteImageLoader> loader =
                                                    QuorvelRemoteImageLoader::shared());
  // Cancels the load under way.
  ~QuorvelRemoteImageBinding();
  QuorvelRemoteImageBinding(const QuorvelRemoteImageBinding&) = delete;
  QuorvelRemoteImageBinding& operator=(const QuorvelRemoteImageBinding&) = delete;

  void show(const std::optional<std::string>& urlString, Variant variant);
  // Cancels the load under way and forgets the address (a cell being reused).
  void reset();

  // The trimmed address shown, absent when none was given.
  const std::optional<std::string>& configuredURL() const;
  const std::shared_ptr<platform::http::HttpTask>& task() const;

 private:
  struct State {
    View view;
    std::optional<std::string> configured_url;
    std::shared_ptr<platform::http::HttpTask> task;
  };

  std::shared_ptr<State> state_;
  std::shared_ptr<QuorvelRemoteImageLoader> loader_;
};

#endif  // QUORVEL_APPSHELL_QUORVELREMOTEIMAGEBINDING_H_
