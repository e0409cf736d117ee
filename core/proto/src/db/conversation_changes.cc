#include "core/proto/src/db/conversation_changes.h"

#include <algorithm>

namespace core::stn {

namespace {

thread_local const ConversationRef* t_scope = nullptr;
// The scope of writes inside the scopes of two conversations: they may
// touch either.
const ConversationRef* const kEither = new ConversationRef();

}  // namespace

ConversationChanges& ConversationChanges::Instance() {
  static ConversationChanges* const changes = new ConversationChanges();
  return *changes;
}

ConversationChanges::Scope::Scope(int32_t type, const std::string& target, int32_t line)
    : outer_(t_scope), conversation_{type, line, target} {
  if (outer_ == nullptr) {
    t_scope = &conversation_;
  } else if (outer_ != kEither && !(*outer_ == conversation_)) {
    t_scope = kEither;
  }
}

ConversationChanges::Scope::~Scope() { t_scope = outer_; }

void ConversationChanges::NoteWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  if (t_scope == nullptr || t_scope == kEither) {
    everything_ = generation_;
    written_.clear();
    by_generation_.clear();
    return;
  }
  auto [entry, added] = written_.try_emplace(*t_scope, generation_);
  if (!added) {
    by_generation_.erase(entry->second);
    entry->second = generation_;
  }
  by_generation_.emplace(generation_, *t_scope);
}

void ConversationChanges::NoteEverythingChanged() {
  std::lock_guard<std::mutex> lock(mutex_);
  everything_ = ++generation_;
  written_.clear();
  by_generation_.clear();
}

uint64_t ConversationChanges::Generation() {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

std::optional<std::vector<ConversationRef>> ConversationChanges::ChangedSince(uint64_t generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (everything_ > generation) return std::nullopt;
  std::vector<ConversationRef> changed;
  for (auto at = by_generation_.upper_bound(generation); at != by_generation_.end(); ++at) {
    changed.push_back(at->second);
  }
  // In the conversations' order, whatever the order of their writes.
  std::sort(changed.begin(), changed.end());
  return changed;
}

}  // namespace core::stn
