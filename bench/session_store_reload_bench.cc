// The session store's reloads, which run on the main thread after every
// small change: the whole social reload over a large account, beside the
// 16.7 ms of one frame; the private conversation titles with the contacts
// indexed once, beside the same titles with the contacts searched per row;
// and the merge of a newest page with the failed sends.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "tests/support/session_store/session_store_test_dependencies.h"

namespace {

constexpr double kFrameMillis = 16.7;

struct Account {
  explicit Account(int size) {
    setenv("QUORVEL_UI_TEST", "1", 1);
    for (int i = 0; i < size; ++i) {
      QuorvelContactItem contact;
      contact.userId = "user-" + std::to_string(i);
      // Names of both scripts, none in order.
      contact.displayName = (i % 2 == 0 ? "张" : "Lee ") + std::to_string((i * 7919) % size);
      deps.bridge->contacts.push_back(contact);
      QuorvelConversationItem conversation;
      conversation.conversationType = i % 4 == 0 ? 1 : 0;
      conversation.targetId =
          conversation.conversationType == 0 ? contact.userId : "group-" + std::to_string(i);
      conversation.title = conversation.targetId;
      conversation.timestamp = 1700000000000 + i;
      deps.bridge->conversations.push_back(conversation);
    }
    store = QuorvelSessionStore::create(deps.dependencies());
    // The second reload is the steady one: titles come from loaded contacts.
    store->reloadSocialState(false, false);
    store->reloadSocialState(false, false);
  }
  SessionStoreTestDependencies deps;
  std::shared_ptr<QuorvelSessionStore> store;
};

void BM_ReloadSocialState(benchmark::State& state) {
  Account account(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    account.store->reloadSocialState(false, false);
    account.deps.bridge->log.clear();
  }
  state.counters["frame_ms"] = kFrameMillis;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReloadSocialState)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PrivateTitlesIndexed(benchmark::State& state) {
  Account account(static_cast<int>(state.range(0)));
  const std::vector<QuorvelConversationItem> loaded = account.deps.bridge->conversations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(account.store->applyPrivateConversationTitles(loaded));
    account.deps.bridge->log.clear();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PrivateTitlesIndexed)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// The peer: one search of the contacts per row.
void BM_PrivateTitlesSearchedPerRow(benchmark::State& state) {
  Account account(static_cast<int>(state.range(0)));
  std::vector<QuorvelConversationItem> loaded = account.deps.bridge->conversations;
  for (auto _ : state) {
    for (QuorvelConversationItem& item : loaded) {
      if (item.conversationType == 0) item.title = account.store->displayNameForUser(item.targetId);
    }
    benchmark::DoNotOptimize(loaded);
    account.deps.bridge->log.clear();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PrivateTitlesSearchedPerRow)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_MergeNewestPage(benchmark::State& state) {
  Account account(0);
  std::vector<QuorvelDisplayMessage> page;
  std::vector<QuorvelDisplayMessage> cached;
  for (int i = 0; i < 100; ++i) {
    QuorvelDisplayMessage m;
    m.id = "message:" + std::to_string(i);
    m.messageId = i + 1;
    m.messageUid = 1000 + i;
    m.sentAt = 1700000000000 + 10 * i;
    page.push_back(m);
    cached.push_back(m);
  }
  for (int i = 0; i < 10; ++i) {
    QuorvelDisplayMessage failed;
    failed.id = "local:" + std::to_string(i);
    failed.isOutgoing = true;
    failed.status = 2;
    failed.sentAt = 1700000000005 + 97 * i;
    cached.push_back(failed);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(account.store->mergeMessages(cached, page, "0:peer"));
  }
}
BENCHMARK(BM_MergeNewestPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
