#include "core/stn/src/net_channel_factory.h"

#include "core/log/qlogger.h"
#include "core/stn/src/shortlink.h"

namespace core::stn {
namespace {

ShortLinkInterface* DefaultCreateShortLink(const MessageQueue::MessageQueue_t& messagequeueid,
                                           NetSource& netsource, const Task& task, bool use_proxy) {
  qdebug("core::stn") << "use weak func Create";
  return new ShortLink(messagequeueid, netsource, task, use_proxy);
}

void DefaultDestroyShortLink(ShortLinkInterface* shortlink) { delete shortlink; }

}  // namespace

namespace NetChannelFactory {

ShortLinkInterface* (*CreateShortLink)(const MessageQueue::MessageQueue_t& messagequeueid,
                                       NetSource& netsource, const Task& task,
                                       bool use_proxy) = &DefaultCreateShortLink;
void (*DestroyShortLink)(ShortLinkInterface* shortlink) = &DefaultDestroyShortLink;

}  // namespace NetChannelFactory
}  // namespace core::stn
