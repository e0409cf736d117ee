// How the task managers make and drop their links: process-wide function
// pointers, set at load time to the transport's own links. Another component
// may point them at a link of its own (tests do, to watch the managers).
#ifndef CORE_STN_SRC_NET_CHANNEL_FACTORY_H_
#define CORE_STN_SRC_NET_CHANNEL_FACTORY_H_

#include "core/comm/messagequeue/message_queue.h"

namespace core::stn {

class LongLink;
class NetSource;
class ShortLinkInterface;
class Task;

namespace NetChannelFactory {

// A new short link for one attempt of |task|; the caller owns it.
extern ShortLinkInterface* (*CreateShortLink)(const MessageQueue::MessageQueue_t& messagequeueid,
                                              NetSource& netsource, const Task& task,
                                              bool use_proxy);
// Deletes |shortlink|; nothing for null. Waits for the link's worker.
extern void (*DestroyShortLink)(ShortLinkInterface* shortlink);

// The long link of the long-link task manager; the caller owns it.
extern LongLink* (*CreateLongLink)(const MessageQueue::MessageQueue_t& messagequeueid,
                                   NetSource& netsource);
// Deletes |longlink|; nothing for null. Waits for its connection thread.
extern void (*DestroyLongLink)(LongLink* longlink);

}  // namespace NetChannelFactory
}  // namespace core::stn

#endif  // CORE_STN_SRC_NET_CHANNEL_FACTORY_H_
