// The application's foreground and active state for the transport. State
// changes happen only on the default message queue; other threads post there.
// The application counts as active from the start and never becomes inactive
// (nothing starts the inactive alarm), so the active signal never fires.
#ifndef CORE_BASEEVENT_ACTIVE_LOGIC_H_
#define CORE_BASEEVENT_ACTIVE_LOGIC_H_

#include <atomic>
#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/comm/alarm.h"
#include "core/comm/messagequeue/handler_registrar.h"

class ActiveLogic {
 public:
  // The one process-wide instance: made by Instance, dropped by Release.
  class Singleton {
   public:
    static std::shared_ptr<ActiveLogic> Instance();
    static std::weak_ptr<ActiveLogic> Instance_Weak();
    static void Release();
  };

  ActiveLogic();
  ~ActiveLogic();

  ActiveLogic(const ActiveLogic&) = delete;
  ActiveLogic& operator=(const ActiveLogic&) = delete;

  void OnForeground(bool isforeground);
  bool IsActive() const { return isactive_; }
  bool IsForeground() const { return isforeground_; }
  uint64_t LastForegroundChangeTime() const { return lastforegroundchangetime_; }

  boost::signals2::signal<void(bool isforeground)> SignalForeground;
  boost::signals2::signal<void(bool isactive)> SignalActive;

 private:
  void __OnInActive();

  MessageQueue::HandlerRegistrar async_reg_;
  std::atomic<bool> isforeground_{false};
  std::atomic<bool> isactive_{true};
  std::atomic<uint64_t> lastforegroundchangetime_;
  Alarm alarm_inactive_;
};

#endif  // CORE_BASEEVENT_ACTIVE_LOGIC_H_
