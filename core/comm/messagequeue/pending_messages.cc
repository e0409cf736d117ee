/*
 * Chooses the message to run next and keeps every pending record findable by its post id. Append
 * stamps a record with its posting order, indexes it and passes it to Wait, which stores it by
 * kind. NextDue moves records from the waiting heap to the due heap as their time comes and picks
 * the earliest posted of those and the immediate line; Take then removes that one or sends it back
 * to wait. A record's place and slot tell Remove where it is stored, so each move must update
 * both.
 */
#include "core/comm/messagequeue/pending_messages.h"

#include <utility>

namespace MessageQueue {

namespace {

// The tick reading at which |posted| is due: its reference time plus the delay
// of its phase (a delay of 0 or less is due at once).
uint64_t DueTime(const PostedMessage& posted) {
  int64_t delay =
      posted.phase == PostedMessage::kPeriodRunning ? posted.timing.period : posted.timing.after;
  if (delay <= 0) return posted.record_time;
  uint64_t due = posted.record_time + static_cast<uint64_t>(delay);
  // An unsigned sum that wraps comes out below record_time. It is held at UINT64_MAX instead, so a
  // huge delay waits rather than being due at once.
  return due < posted.record_time ? UINT64_MAX : due;
}

// Type and phase must agree. A record that fails here goes to unknown_kind_, which NextDue counts
// but never returns from.
bool KnownKind(const PostedMessage& posted) {
  switch (posted.timing.type) {
    case MessageTiming::kAfter:
      return posted.phase == PostedMessage::kFirstDelay;
    case MessageTiming::kPeriod:
      return posted.phase == PostedMessage::kFirstDelay ||
             posted.phase == PostedMessage::kPeriodRunning;
    case MessageTiming::kImmediately:
      return posted.phase == PostedMessage::kImmediately;
    default:
      return false;
  }
}

}  // namespace

void PendingMessages::Heap::Place(size_t slot) { items_[slot]->slot = slot; }

void PendingMessages::Heap::SiftUp(size_t slot) {
  while (slot > 0) {
    size_t parent = (slot - 1) / 2;
    if (!before_(*items_[slot], *items_[parent])) break;
    std::swap(items_[slot], items_[parent]);
    // The displaced parent gets its new slot here; the climbing record gets its own after the
    // loop.
    Place(slot);
    slot = parent;
  }
  Place(slot);
}

void PendingMessages::Heap::SiftDown(size_t slot) {
  for (;;) {
    size_t first = slot;
    size_t left = 2 * slot + 1;
    size_t right = left + 1;
    if (left < items_.size() && before_(*items_[left], *items_[first])) first = left;
    if (right < items_.size() && before_(*items_[right], *items_[first])) first = right;
    if (first == slot) break;
    std::swap(items_[slot], items_[first]);
    Place(slot);
    slot = first;
  }
  Place(slot);
}

void PendingMessages::Heap::Push(PostedMessagePtr posted) {
  items_.push_back(std::move(posted));
  SiftUp(items_.size() - 1);
}

PostedMessagePtr PendingMessages::Heap::RemoveAt(size_t slot) {
  PostedMessagePtr removed = std::move(items_[slot]);
  if (slot + 1 != items_.size()) {
    items_[slot] = std::move(items_.back());
    items_.pop_back();
    Place(slot);
    // The last record may come from another branch and sort before the hole's parent, so it may
    // have to rise instead of sink.
    if (slot > 0 && before_(*items_[slot], *items_[(slot - 1) / 2])) {
      SiftUp(slot);
    } else {
      SiftDown(slot);
    }
  } else {
    items_.pop_back();
  }
  return removed;
}

void PendingMessages::Index::Grow() {
  std::vector<PostedMessage*> old;
  old.swap(slots_);
  // Starting at 64 and doubling keeps the size a power of two, which the masks in Home and
  // Distance need.
  slots_.assign(old.empty() ? 64 : old.size() * 2, nullptr);
  size_ = 0;
  for (PostedMessage* posted : old) {
    if (posted != nullptr) Insert(posted);
  }
}

size_t PendingMessages::Index::Distance(size_t slot) const {
  // The mask covers a probe that wrapped: in 64 slots, an entry in slot 1 with home 63 is (1 - 63)
  // & 63 = 2 away.
  return (slot - Home(slots_[slot]->postid.seq)) & (slots_.size() - 1);
}

// An entry takes the place of one that sits nearer to its home (Robin Hood),
// so the entries of one home stay together and a probe can stop at the first
// entry nearer to its home than the probe is.
void PendingMessages::Index::Insert(PostedMessage* posted) {
  // At most half full, so a probe ends soon.
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  size_t mask = slots_.size() - 1;
  size_t i = Home(posted->postid.seq);
  for (size_t distance = 0; slots_[i] != nullptr; i = (i + 1) & mask, ++distance) {
    size_t resident = Distance(i);
    if (resident < distance) {
      std::swap(posted, slots_[i]);
      distance = resident;
    }
  }
  slots_[i] = posted;
  ++size_;
}

size_t PendingMessages::Index::Locate(const PostedMessage* posted,
                                      const MessagePost_t& postid) const {
  if (slots_.empty()) return kNotFound;
  size_t mask = slots_.size() - 1;
  size_t i = Home(postid.seq);
  for (size_t distance = 0; slots_[i] != nullptr; i = (i + 1) & mask, ++distance) {
    // Two live posts may share an id, so Erase matches by pointer. Find has only the id and gets
    // the first match on the probe.
    if (posted != nullptr ? slots_[i] == posted : slots_[i]->postid == postid) return i;
    if (Distance(i) < distance) break;
  }
  return kNotFound;
}

void PendingMessages::Index::Erase(PostedMessage* posted) {
  size_t i = Locate(posted, posted->postid);
  if (i == kNotFound) return;
  --size_;
  // Moves back the entries after the hole until one sits at its home, so no
  // probe stops early at the hole.
  size_t mask = slots_.size() - 1;
  // With homes 5, 5 and 6 in slots 5, 6 and 7, erasing slot 5 moves the other two to slots 5 and
  // 6.
  for (size_t j = (i + 1) & mask; slots_[j] != nullptr && Distance(j) > 0; j = (j + 1) & mask) {
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = nullptr;
}

PostedMessage* PendingMessages::Index::Find(const MessagePost_t& postid) const {
  size_t i = Locate(nullptr, postid);
  return i == kNotFound ? nullptr : slots_[i];
}

bool PendingMessages::DueSooner(const PostedMessage& a, const PostedMessage& b) {
  return a.due != b.due ? a.due < b.due : a.order < b.order;
}

bool PendingMessages::PostedEarlier(const PostedMessage& a, const PostedMessage& b) {
  return a.order < b.order;
}

void PendingMessages::Wait(PostedMessagePtr posted) {
  if (!KnownKind(*posted)) {
    posted->place = PostedMessage::kUnknownKind;
    posted->slot = unknown_kind_.size();
    unknown_kind_.push_back(std::move(posted));
  } else if (posted->phase == PostedMessage::kImmediately) {
    posted->place = PostedMessage::kLine;
    // Slots are not renumbered when the front leaves: with line_start_ 3 and two slots in the
    // line, the new record gets 5, and Remove subtracts whatever line_start_ is by then.
    posted->slot = line_start_ + line_.size();
    line_.push_back(std::move(posted));
  } else {
    posted->due = DueTime(*posted);
    posted->place = PostedMessage::kWaiting;
    waiting_.Push(std::move(posted));
  }
}

void PendingMessages::Append(PostedMessagePtr posted) {
  // Set only here, so a periodic message that Take sends back to wait keeps its rank among the due
  // ones.
  posted->order = next_order_++;
  index_.Insert(posted.get());
  Wait(std::move(posted));
}

PostedMessagePtr PendingMessages::Take(PostedMessage* next, uint64_t now) {
  if (next->timing.type != MessageTiming::kPeriod) return Remove(next);
  // |next| must come from NextDue, as a periodic message is looked up in due_ by its slot. Its
  // index entry stays because it is still pending.
  PostedMessagePtr owned = due_.RemoveAt(next->slot);
  // The next period counts from the run, not from the due time: due at 100 but run at 130 with a
  // period of 1000, it is due again at 1130.
  owned->record_time = now;
  owned->phase = PostedMessage::kPeriodRunning;
  PostedMessagePtr running = owned;
  Wait(std::move(owned));
  return running;
}

PostedMessagePtr PendingMessages::Remove(PostedMessage* posted) {
  index_.Erase(posted);
  PostedMessagePtr owned;
  switch (posted->place) {
    case PostedMessage::kWaiting:
      owned = waiting_.RemoveAt(posted->slot);
      break;
    case PostedMessage::kDue:
      owned = due_.RemoveAt(posted->slot);
      break;
    case PostedMessage::kUnknownKind:
      owned = std::move(unknown_kind_[posted->slot]);
      if (posted->slot + 1 != unknown_kind_.size()) {
        // The last record fills the hole and must learn its new slot. Order does not matter in
        // this vector.
        unknown_kind_[posted->slot] = std::move(unknown_kind_.back());
        unknown_kind_[posted->slot]->slot = posted->slot;
      }
      unknown_kind_.pop_back();
      break;
    case PostedMessage::kLine:
      owned = std::move(line_[posted->slot - line_start_]);
      TrimLine();
      break;
    case PostedMessage::kNowhere:
      break;
  }
  posted->place = PostedMessage::kNowhere;
  return owned;
}

// Keeps the front of a non-empty line non-null, since NextDue reads its order without a check.
void PendingMessages::TrimLine() {
  while (!line_.empty() && !line_.front()) {
    line_.pop_front();
    ++line_start_;
  }
}

PostedMessage* PendingMessages::Find(const MessagePost_t& postid) const {
  return index_.Find(postid);
}

PostedMessage* PendingMessages::FindSameTitle(const MessageHandler_t& handlerid,
                                              MessageTitle_t title) const {
  PostedMessage* first = nullptr;
  for (PostedMessage* posted : Select([&](const PostedMessage& p) {
         return p.postid.reg == handlerid && p.message.title == title;
       })) {
    if (first == nullptr || posted->order < first->order) first = posted;
  }
  return first;
}

PostedMessage* PendingMessages::NextDue(uint64_t now, int64_t& wait_bound, size_t& unknown_before) {
  while (PostedMessage* top = waiting_.Top()) {
    if (top->due > now) break;
    PostedMessagePtr owned = waiting_.RemoveAt(0);
    owned->place = PostedMessage::kDue;
    due_.Push(std::move(owned));
  }
  if (PostedMessage* top = waiting_.Top()) {
    // Cannot wrap: the loop above left only records with a due time after |now|.
    uint64_t left = top->due - now;
    if (left < static_cast<uint64_t>(wait_bound)) wait_bound = static_cast<int64_t>(left);
  }
  PostedMessage* next = due_.Top();
  if (!line_.empty() && (next == nullptr || line_.front()->order < next->order)) {
    next = line_.front().get();
  }
  unknown_before = 0;
  // Recounted on each call, since these records stay until Remove takes them out.
  for (const PostedMessagePtr& unknown : unknown_kind_) {
    if (next == nullptr || unknown->order < next->order) ++unknown_before;
  }
  return next;
}

}  // namespace MessageQueue
