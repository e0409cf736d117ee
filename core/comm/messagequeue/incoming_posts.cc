/*
 * A linked list with an atomic head: Push adds at the front, and Take detaches the whole list at
 * once and turns it round to posting order.
 */
#include "core/comm/messagequeue/incoming_posts.h"

#include <algorithm>
#include <utility>

namespace MessageQueue {

IncomingPosts::~IncomingPosts() {
  // Records here own themselves, so they would never be freed unless Take moved that ownership
  // out.
  std::vector<PostedMessagePtr> left;
  Take(left);
}

void IncomingPosts::Push(PostedMessagePtr posted) {
  PostedMessage* raw = posted.get();
  // The list holds raw pointers; this self-reference keeps the record alive until Take.
  raw->incoming_self = std::move(posted);
  raw->incoming_next = head_.load();
  // A failed exchange stores the current head in incoming_next, so the retry needs no body.
  while (!head_.compare_exchange_weak(raw->incoming_next, raw)) {
  }
}

void IncomingPosts::Take(std::vector<PostedMessagePtr>& out) {
  if (head_.load() == nullptr) return;
  PostedMessage* raw = head_.exchange(nullptr);
  size_t first = out.size();
  while (raw != nullptr) {
    PostedMessage* next = raw->incoming_next;
    raw->incoming_next = nullptr;
    out.push_back(std::move(raw->incoming_self));
    raw = next;
  }
  // Only the part appended here is reversed; what the caller had keeps its place.
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

}  // namespace MessageQueue
