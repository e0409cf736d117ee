/*
 * Checks the factory pointers from both sides. One test calls the defaults directly and expects
 * links that are made but not started. The other swaps the long link pair for recording versions,
 * builds and drops a LongLinkTaskManager on a message queue, and compares the recorded addresses
 * with the link the manager holds. The recorder has to be in place before the manager is built.
 */
#include "core/stn/src/net_channel_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "core/baseevent/active_logic.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/stn/src/dynamic_timeout.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/longlink_task_manager.h"
#include "core/stn/src/net_source.h"
#include "core/stn/src/shortlink.h"
#include "core/stn/stn.h"
#include "tests/support/fake_protocol.h"

namespace core::stn {
namespace {

TEST(NetChannelFactoryThreads, MakesAndDropsTheTransportsOwnLinks) {
  MessageQueue::MessageQueueCreater creater;
  MessageQueue::MessageQueue_t queue = creater.CreateMessageQueue();
  NetSource net_source(NetSource::Environment{});
  Task task;
  task.cgi = "/plain";

  ShortLinkInterface* shortlink = NetChannelFactory::CreateShortLink(queue, net_source, task, true);
  // The cast yields null for a null pointer as well as for another type, so this one check covers
  // both.
  ASSERT_NE(nullptr, dynamic_cast<ShortLink*>(shortlink));
  EXPECT_EQ(-1, shortlink->Profile().ip_index) << "nothing published before the request";
  // A link that never got its request has no worker to wait for.
  NetChannelFactory::DestroyShortLink(shortlink);

  LongLink* longlink = NetChannelFactory::CreateLongLink(queue, net_source);
  ASSERT_NE(nullptr, longlink);
  EXPECT_EQ(LongLink::kIdle, longlink->ConnectStatus()) << "made, not connected";
  NetChannelFactory::DestroyLongLink(longlink);

  NetChannelFactory::DestroyShortLink(nullptr);
  NetChannelFactory::DestroyLongLink(nullptr);
  creater.Stop();
}

// Stands in for the long-link pointers while it lives and notes what went
// through them.
class LongLinkFactoryLog {
 public:
  // The old pointers are saved in the initialiser list, before the body overwrites them, so the
  // destructor can put them back.
  LongLinkFactoryLog()
      : saved_create_(NetChannelFactory::CreateLongLink),
        saved_destroy_(NetChannelFactory::DestroyLongLink) {
    // The records are static and outlive each object, so a new one clears what an earlier one
    // left.
    created_ = nullptr;
    destroyed_ = nullptr;
    NetChannelFactory::CreateLongLink = &Create;
    NetChannelFactory::DestroyLongLink = &Destroy;
  }
  ~LongLinkFactoryLog() {
    NetChannelFactory::CreateLongLink = saved_create_;
    NetChannelFactory::DestroyLongLink = saved_destroy_;
  }

  LongLink* created() const { return created_; }
  LongLink* destroyed() const { return destroyed_; }

 private:
  // Static because the factory pointers are plain function pointers and carry no object.
  static LongLink* Create(const MessageQueue::MessageQueue_t& queue, NetSource& netsource) {
    LongLink* link = new LongLink(queue, netsource);
    created_ = link;
    return link;
  }
  static void Destroy(LongLink* link) {
    destroyed_ = link;
    delete link;
  }

  static inline std::atomic<LongLink*> created_{nullptr};
  static inline std::atomic<LongLink*> destroyed_{nullptr};
  decltype(NetChannelFactory::CreateLongLink) saved_create_;
  decltype(NetChannelFactory::DestroyLongLink) saved_destroy_;
};

TEST(NetChannelFactoryThreads, LongLinkTaskManagerMakesAndDropsItsLinkThroughIt) {
  qtest::FakeProtocol protocol;
  protocol.Install();
  // Declared before the manager and so destroyed after it: if an assertion returns early, the
  // manager's link still goes through Destroy.
  LongLinkFactoryLog factory;
  MessageQueue::MessageQueueCreater creater;
  MessageQueue::MessageQueue_t queue = creater.CreateMessageQueue();
  MessageQueue::MessageHandler_t handler = MessageQueue::InstallAsyncHandler(queue);
  // Waits for the posted step, so the step may capture locals by reference and the checks that
  // follow see its result.
  auto on_queue = [&](const std::function<void()>& step) {
    MessageQueue::WaitMessage(MessageQueue::AsyncInvoke(step, handler));
  };
  NetSource net_source(NetSource::Environment{});
  ActiveLogic active;
  DynamicTimeout dynamic_timeout;

  std::unique_ptr<LongLinkTaskManager> manager;
  on_queue([&] {
    manager = std::make_unique<LongLinkTaskManager>(net_source, active, dynamic_timeout, queue);
  });
  ASSERT_NE(nullptr, factory.created());
  EXPECT_EQ(factory.created(), &manager->LongLinkChannel());
  EXPECT_EQ(nullptr, factory.destroyed());

  LongLink* link = factory.created();
  on_queue([&] { manager.reset(); });
  // The link is deleted by now; its address is compared, not followed.
  EXPECT_EQ(link, factory.destroyed());

  MessageQueue::UnInstallMessageHandler(handler);
  creater.Stop();
  protocol.Uninstall();
}

}  // namespace
}  // namespace core::stn
