// Named notifications between the app's parts. A post reaches every observer
// of its name, in the order they were added: observers without a queue are
// called on the posting thread before Post returns, the others through their
// queue. Removing an observer stops every delivery that has not begun, even
// one already on its way through a queue or in the middle of the same post.
#ifndef PLATFORM_FOUNDATION_NOTIFICATION_CENTER_H_
#define PLATFORM_FOUNDATION_NOTIFICATION_CENTER_H_

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"

namespace platform::foundation {

struct Notification {
  std::string name;
  // What the poster says the notification is about (a number, an id, a list).
  std::any object;
  std::map<std::string, std::any> userInfo;
};

class NotificationCenter {
 public:
  using Block = std::function<void(const Notification&)>;

  class Observer;
  // Keeps nothing alive: dropping a token does not remove the observer.
  using Token = std::shared_ptr<Observer>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process's center.
  static NotificationCenter& Default();

  // An empty |name| observes every notification. |queue|, when given, must
  // outlive the observer.
  Token AddObserver(const std::string& name, dispatch::Queue* queue, Block block);
  // Safe from any thread, inside a delivery too, and more than once. A
  // delivery already running on another thread finishes.
  void RemoveObserver(const Token& token);

  void Post(const std::string& name, std::any object = {},
            std::map<std::string, std::any> userInfo = {});

 private:
  std::mutex mutex_;
  std::vector<Token> observers_;
};

class NotificationCenter::Observer {
 public:
  Observer(std::string name, dispatch::Queue* queue, Block block)
      : name_(std::move(name)), queue_(queue), block_(std::make_shared<Block>(std::move(block))) {}

  const std::string& name() const { return name_; }
  dispatch::Queue* queue() const { return queue_; }

  // Calls the block unless the observer was removed.
  void Deliver(const Notification& notification);
  // Lets go of the block once no delivery holds it.
  void Remove();

 private:
  const std::string name_;
  dispatch::Queue* const queue_;
  std::mutex mutex_;
  std::shared_ptr<Block> block_;
};

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_NOTIFICATION_CENTER_H_
