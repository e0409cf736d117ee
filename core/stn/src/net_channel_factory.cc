/*
 * Holds the link factory's function pointers together with their defaults, which use plain new and
 * delete. The pointers start out as function addresses, which are constants, so they are set
 * before any dynamic initialiser runs. Code that replaces a create pointer needs a destroy pointer
 * that matches how its links are allocated.
 */
#include "core/stn/src/net_channel_factory.h"

#include "core/log/qlogger.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/shortlink.h"

namespace core::stn {
namespace {

ShortLinkInterface* DefaultCreateShortLink(const MessageQueue::MessageQueue_t& messagequeueid,
                                           NetSource& netsource, const Task& task, bool use_proxy) {
  qdebug("core::stn") << "use weak func Create";
  return new ShortLink(messagequeueid, netsource, task, use_proxy);
}

// Deletes through the interface type, so ShortLinkInterface needs a virtual destructor for the
// whole ShortLink to be torn down.
void DefaultDestroyShortLink(ShortLinkInterface* shortlink) { delete shortlink; }

LongLink* DefaultCreateLongLink(const MessageQueue::MessageQueue_t& messagequeueid,
                                NetSource& netsource) {
  return new LongLink(messagequeueid, netsource);
}

void DefaultDestroyLongLink(LongLink* longlink) { delete longlink; }

}  // namespace

namespace NetChannelFactory {

ShortLinkInterface* (*CreateShortLink)(const MessageQueue::MessageQueue_t& messagequeueid,
                                       NetSource& netsource, const Task& task,
                                       bool use_proxy) = &DefaultCreateShortLink;
void (*DestroyShortLink)(ShortLinkInterface* shortlink) = &DefaultDestroyShortLink;
LongLink* (*CreateLongLink)(const MessageQueue::MessageQueue_t& messagequeueid,
                            NetSource& netsource) = &DefaultCreateLongLink;
void (*DestroyLongLink)(LongLink* longlink) = &DefaultDestroyLongLink;

}  // namespace NetChannelFactory
}  // namespace core::stn
