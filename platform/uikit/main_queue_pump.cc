/*
 * Runs a dispatch loop inside Qt's event loop: a wake queues Drain on the context's thread, and
 * Drain runs ready tasks, then arms the timer that calls it again.
 */
#include "platform/uikit/main_queue_pump.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "platform/uikit/qt_conversions.h"

namespace platform::uikit {
namespace {

struct Pump {
  dispatch::RunLoop* loop = nullptr;
  QObject* context = nullptr;
  QTimer* timer = nullptr;
  std::atomic<bool> scheduled{false};
};

Pump& pump() {
  static auto* p = new Pump();
  return *p;
}

void Drain() {
  Pump& p = pump();
  // Cleared before running, so that a post arriving meanwhile queues another Drain instead of
  // being lost.
  p.scheduled.store(false);
  if (p.loop == nullptr) return;
  p.loop->RunUntilIdle();
  if (auto due = p.loop->NextDueTime()) {
    // Rounded up: 1.2 ms left waits 2 ms, since waking early would find nothing due. An overdue
    // task gives 0.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - p.loop->clock().Now());
    p.timer->start(int(std::max<long long>(0, wait.count())));
  } else {
    p.timer->stop();
  }
}

}  // namespace

void MainQueuePump::Install(dispatch::RunLoop& loop) {
  EnsureToolkit();
  Pump& p = pump();
  p.loop = &loop;
  p.context = new QObject();
  p.timer = new QTimer(p.context);
  p.timer->setSingleShot(true);
  QObject::connect(p.timer, &QTimer::timeout, p.context, [] { Drain(); });
  QObject* context = p.context;
  loop.SetWakeHandler([context] {
    // Wakes that come before the queued Drain runs share it.
    if (pump().scheduled.exchange(true)) return;
    QMetaObject::invokeMethod(
        context, [] { Drain(); }, Qt::QueuedConnection);
  });
  // Picks up tasks posted before the handler was set.
  QMetaObject::invokeMethod(
      context, [] { Drain(); }, Qt::QueuedConnection);
}

void MainQueuePump::Uninstall() {
  Pump& p = pump();
  if (p.loop != nullptr) p.loop->SetWakeHandler(nullptr);
  p.loop = nullptr;
  // Also deletes the timer, its child.
  delete p.context;
  p.context = nullptr;
  p.timer = nullptr;
}

}  // namespace platform::uikit
