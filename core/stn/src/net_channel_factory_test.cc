#include "core/stn/src/net_channel_factory.h"

#include <gtest/gtest.h>

#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/net_source.h"
#include "core/stn/src/shortlink.h"
#include "core/stn/stn.h"

namespace core::stn {
namespace {

TEST(NetChannelFactoryThreads, MakesAndDropsTheTransportsOwnLinks) {
  MessageQueue::MessageQueueCreater creater;
  MessageQueue::MessageQueue_t queue = creater.CreateMessageQueue();
  NetSource net_source(NetSource::Environment{});
  Task task;
  task.cgi = "/plain";

  ShortLinkInterface* shortlink = NetChannelFactory::CreateShortLink(queue, net_source, task, true);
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

}  // namespace
}  // namespace core::stn
