// How the contacts screens take a store result: on the main queue, and only
// while the screen that asked is still there.
#ifndef QUORVEL_CONTACTS_CONTACTSMAINTHREAD_H_
#define QUORVEL_CONTACTS_CONTACTSMAINTHREAD_H_

#include <functional>
#include <memory>
#include <utility>

#include "platform/dispatch/global_queues.h"

template <class Screen, class Result>
void deliverOnMainThread(Result result, const std::weak_ptr<Screen>& screen,
                         std::function<void(Screen&, const Result&)> continuation) {
  platform::dispatch::MainQueue().Async(
      [result = std::move(result), screen, continuation = std::move(continuation)] {
        if (auto alive = screen.lock()) continuation(*alive, result);
      });
}

#endif  // QUORVEL_CONTACTS_CONTACTSMAINTHREAD_H_
