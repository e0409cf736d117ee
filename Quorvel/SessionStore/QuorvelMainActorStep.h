// Runs one step of the store in a task of its own on the main actor, after
// the main-queue work under way: the IM service's answers are never handled
// inside its callback. The step runs whatever became of the store; steps
// that need it hold it weakly and check.
#ifndef QUORVEL_SESSIONSTORE_QUORVELMAINACTORSTEP_H_
#define QUORVEL_SESSIONSTORE_QUORVELMAINACTORSTEP_H_

#include <functional>

#include "platform/dispatch/main_actor_task.h"

inline platform::dispatch::MainActorTask QuorvelRunInNewMainActorTask(std::function<void()> step) {
  if (step) step();
  co_return;
}

#endif  // QUORVEL_SESSIONSTORE_QUORVELMAINACTORSTEP_H_
