#include "platform/media/capture_session.h"

#include "platform/dispatch/global_queues.h"

namespace platform::media {

void CaptureSession::setCodeHandler(CodeHandler handler) {
  std::lock_guard<std::mutex> hold(handler_lock_);
  handler_ = handler ? std::make_shared<CodeHandler>(std::move(handler)) : nullptr;
}

void CaptureSession::startRunning() {
  wanted_ = true;
  applyWish();
}

void CaptureSession::stopRunning() {
  wanted_ = false;
  applyWish();
}

void CaptureSession::applyWish() {
  std::weak_ptr<CaptureSession> weak = weak_from_this();
  queue_.Async([weak] {
    auto self = weak.lock();
    if (self == nullptr) return;
    // Every step looks at the latest wish: of start, stop, start asked at
    // once, the first step starts, the others find nothing to do.
    const bool wanted = self->wanted_.load();
    if (wanted == self->running_.load()) return;
    if (wanted) {
      self->running_ = self->startCamera();
    } else {
      self->stopCamera();
      self->running_ = false;
    }
  });
}

void CaptureSession::deliverCodes(std::vector<std::string> texts) {
  std::shared_ptr<CodeHandler> handler;
  {
    std::lock_guard<std::mutex> hold(handler_lock_);
    handler = handler_;
  }
  if (handler == nullptr || texts.empty()) return;
  std::weak_ptr<CaptureSession> weak = weak_from_this();
  dispatch::MainQueue().Async([weak, handler, texts = std::move(texts)] {
    // A stopped or released session reports nothing more.
    auto self = weak.lock();
    if (self != nullptr && self->running_.load()) (*handler)(texts);
  });
}

}  // namespace platform::media
