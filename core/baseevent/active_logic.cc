/*
 * Tracks whether the application is in the foreground and active, and signals listeners on a
 * change. The foreground event is connected at load time and looks the instance up through a weak
 * pointer, so the event never creates one. OnForeground moves to the default message queue before
 * it touches any state.
 */
#include "core/baseevent/active_logic.h"

#include "core/baseevent/baseevent.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace {

constexpr const char* kTag = "core::baseevent";

std::mutex& HolderMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<ActiveLogic>& Held() {
  static auto* held = new std::shared_ptr<ActiveLogic>();
  return *held;
}

// The foreground event reaches whichever instance exists when it fires.
const bool g_connected = [] {
  core::baseevent::GetSignalOnForeground().connect([](bool isforeground) {
    // The locked pointer keeps the instance alive during the call, even if Release runs on another
    // thread meanwhile.
    if (std::shared_ptr<ActiveLogic> logic = ActiveLogic::Singleton::Instance_Weak().lock()) {
      logic->OnForeground(isforeground);
    }
  });
  return true;
}();

}  // namespace

std::shared_ptr<ActiveLogic> ActiveLogic::Singleton::Instance() {
  (void)g_connected;
  std::lock_guard<std::mutex> lock(HolderMutex());
  if (!Held()) Held() = std::make_shared<ActiveLogic>();
  return Held();
}

std::weak_ptr<ActiveLogic> ActiveLogic::Singleton::Instance_Weak() {
  std::lock_guard<std::mutex> lock(HolderMutex());
  return Held();
}

void ActiveLogic::Singleton::Release() {
  std::shared_ptr<ActiveLogic> released;
  {
    std::lock_guard<std::mutex> lock(HolderMutex());
    // The destructor may wait for a running handler; if that handler asked for the instance while
    // this mutex was still held, neither could go on.
    released.swap(Held());
  }
  // Destroyed here, outside the holder mutex, when this was the last reference.
}

ActiveLogic::ActiveLogic()
    : async_reg_(MessageQueue::InstallAsyncHandler(MessageQueue::DefaultMessageQueue())),
      lastforegroundchangetime_(GetTickCountMs()),
      alarm_inactive_([this] { __OnInActive(); }) {}

ActiveLogic::~ActiveLogic() {
  QSCOPE_TRACE(kLevelInfo, kTag, "~ActiveLogic");
  // Posted calls hold a bare this pointer, so they must be cancelled before the members are
  // destroyed.
  async_reg_.CancelAndWait();
}

void ActiveLogic::OnForeground(bool isforeground) {
  // Off the queue the call only posts itself; the second pass runs on the queue and falls through
  // to the change below.
  if (MessageQueue::CurrentThreadMessageQueue() != MessageQueue::DefaultMessageQueue()) {
    MessageQueue::AsyncInvoke([this, isforeground] { OnForeground(isforeground); },
                              async_reg_.Get());
    return;
  }

  bool changed = isforeground != isforeground_;
  qinfo(kTag).TSF("OnForeground:%0, change:%1, ", isforeground, changed);
  if (!changed) return;

  // Either direction of change marks the application active, so the old value is kept to fire
  // SignalActive only on a step from inactive to active.
  bool oldisactive = isactive_;
  isactive_ = true;
  isforeground_ = isforeground;
  lastforegroundchangetime_ = GetTickCountMs();
  alarm_inactive_.Cancel();
  // The fields are set before this, so a listener that reads IsForeground sees the new value.
  SignalForeground(isforeground);

  if (oldisactive != isactive_) {
    qinfo(kTag).TSF("active change:%0", static_cast<bool>(isactive_));
    SignalActive(isactive_);
  }
}

void ActiveLogic::__OnInActive() {
  if (!isforeground_) isactive_ = false;
  qinfo(kTag).TSF("active change:%0", static_cast<bool>(isactive_));
  SignalActive(isactive_);
}
