/*
 * Unless keep finds its address unchanged, show cancels the running load, puts up the placeholder
 * and starts the next load. The view, the address and the task sit in a shared State, which the
 * load's callback reaches through a weak pointer. The binding holds the lasting reference, so
 * State goes when the binding does.
 */
#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"

#include <utility>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"

QuorvelRemoteImageBinding::QuorvelRemoteImageBinding(
    View view, std::shared_ptr<QuorvelRemoteImageLoader> loader)
    : state_(std::make_shared<State>()), loader_(std::move(loader)) {
  state_->view = std::move(view);
}

QuorvelRemoteImageBinding::~QuorvelRemoteImageBinding() {
  if (state_->task) state_->task->Cancel();
}

void QuorvelRemoteImageBinding::show(const std::optional<std::string>& urlString, Variant variant) {
  std::optional<std::string> trimmed;
  if (urlString) trimmed = QuorvelTrimmed(*urlString);
  // Both sides are trimmed, so spaces around an address do not make it a new one. A fresh binding
  // matches an absent address here too.
  if (variant == Variant::keep && trimmed == state_->configured_url) {
    if (!state_->view.hasImage()) state_->view.showPlaceholder();
    return;
  }
  if (state_->task) state_->task->Cancel();
  state_->task = nullptr;
  // The callback compares its own copy with this, so it has to be set before the load starts.
  state_->configured_url = trimmed;
  state_->view.showPlaceholder();
  if (!trimmed || trimmed->empty()) return;

  std::weak_ptr<State> weak = state_;
  std::shared_ptr<platform::http::HttpTask> task = loader_->loadImage(
      trimmed, [weak, requested = *trimmed](const QuorvelRemoteImageLoader::Image& image) {
        std::shared_ptr<State> state = weak.lock();
        if (!state || state->configured_url != requested) return;
        // A null image leaves the placeholder up.
        if (image) state->view.showImage(image);
        state->task = nullptr;
      });
  state_->task = std::move(task);
}

void QuorvelRemoteImageBinding::reset() {
  if (state_->task) state_->task->Cancel();
  state_->task = nullptr;
  state_->configured_url.reset();
}

const std::optional<std::string>& QuorvelRemoteImageBinding::configuredURL() const {
  return state_->configured_url;
}

const std::shared_ptr<platform::http::HttpTask>& QuorvelRemoteImageBinding::task() const {
  return state_->task;
}
