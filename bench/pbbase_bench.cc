// Encode and decode of one Message with a 1 KB content through PBBase (the
// dynamic messages of the embedded schema), beside two peers: the same
// dynamic message encoded and decoded bare (a filled message serialized; a
// new message parsed), which is the floor of a dynamic design and what PBBase
// is measured against, and the same schema compiled to generated classes.
#include <benchmark/benchmark.h>
#include <google/protobuf/message.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/Proto/pb_registry.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "quorvel/protocol_message.pb.h"

namespace {

const std::string kContent(1024, 'x');

core::stn::Message OurMessage() {
  core::stn::Message m;
  m.conversation.conversation_type = 1;
  m.conversation.target_id = "group-42";
  m.conversation.conversation_line = 0;
  m.sender_user_id = "user-1001";
  m.content.content_type = 1;
  m.content.searchable_content = "hello";
  m.content.push_content = "hello";
  m.content.content = kContent;
  m.content.persist_policy = 3;
  m.content.mentioned_type = 1;
  m.content.mentioned_targets = {"user-1002", "user-1003"};
  m.message_id = 7134567890123456;
  m.server_timestamp = 1765800000000;
  return m;
}

::Message PeerMessage() {
  ::Message m;
  m.mutable_conversation()->set_conversation_type(1);
  m.mutable_conversation()->set_target_id("group-42");
  m.mutable_conversation()->set_conversation_line(0);
  m.set_sender_user_id("user-1001");
  ::MessageContent* c = m.mutable_content();
  c->set_content_type(1);
  c->set_searchable_content("hello");
  c->set_push_content("hello");
  c->set_content(kContent);
  c->set_persist_policy(3);
  c->set_mentioned_type(1);
  c->add_mentioned_targets("user-1002");
  c->add_mentioned_targets("user-1003");
  m.set_message_id(7134567890123456);
  m.set_server_timestamp(1765800000000);
  return m;
}

// The encoded bytes of both sides; they must be the same message.
const std::string& Wire() {
  static const std::string wire = OurMessage().serializeToPBData();
  return wire;
}

void BM_PBBaseEncode(benchmark::State& state) {
  core::stn::Message m = OurMessage();
  for (auto _ : state) benchmark::DoNotOptimize(m.serializeToPBData());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PBBaseEncode);

void BM_GeneratedEncode(benchmark::State& state) {
  ::Message m = PeerMessage();
  for (auto _ : state) benchmark::DoNotOptimize(m.SerializeAsString());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeneratedEncode);

void BM_PBBaseDecode(benchmark::State& state) {
  const std::string& wire = Wire();
  for (auto _ : state) {
    core::stn::Message m;
    if (!m.unserializeFromPBData(wire.data(), wire.size())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PBBaseDecode);

void BM_GeneratedDecode(benchmark::State& state) {
  const std::string& wire = Wire();
  for (auto _ : state) {
    ::Message m;
    if (!m.ParsePartialFromString(wire)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeneratedDecode);

// The bare dynamic decode: a new message of the type and its parse, without
// the copy into members.
void BM_DynamicParseOnly(benchmark::State& state) {
  const std::string& wire = Wire();
  const core::stn::PBRegistry& registry = core::stn::PBRegistry::Instance();
  for (auto _ : state) {
    std::unique_ptr<google::protobuf::Message> m(registry.NewMessage("Message"));
    if (!m->ParsePartialFromString(wire)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DynamicParseOnly);

// The bare dynamic encode: serializing an already filled message, without
// making and filling it.
void BM_DynamicSerializeOnly(benchmark::State& state) {
  std::unique_ptr<google::protobuf::Message> m(
      core::stn::PBRegistry::Instance().NewMessage("Message"));
  m->ParsePartialFromString(Wire());
  for (auto _ : state) benchmark::DoNotOptimize(m->SerializePartialAsString());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DynamicSerializeOnly);

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // A benchmark's rate is the median of its repetitions when it has them.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians[run.run_name.str()] = it->second.value;
      } else {
        rates[run.run_name.str()] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Rate(const std::string& name) const {
    auto it = medians.find(name);
    if (it != medians.end()) return it->second;
    it = rates.find(name);
    return it == rates.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> rates;
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  if (PeerMessage().SerializeAsString() != Wire()) {
    fprintf(stderr, "PBBase and the generated classes encode different bytes\n");
    return 1;
  }
  // The ratios compare benchmarks that run one after another: on a loaded
  // machine they are taken as medians of repetitions run in a shuffled order,
  // unless the command line asks otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool repetitions_given = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) repetitions_given = true;
  }
  std::string repetitions = "--benchmark_repetitions=5";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!repetitions_given) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto rate = [&](const char* name) { return reporter.Rate(name); };
  auto ratio = [](double ours, double peer) { return peer > 0 ? ours / peer : 0.0; };
  double enc = rate("BM_PBBaseEncode"), enc_bare = rate("BM_DynamicSerializeOnly"),
         enc_gen = rate("BM_GeneratedEncode");
  double dec = rate("BM_PBBaseDecode"), dec_bare = rate("BM_DynamicParseOnly"),
         dec_gen = rate("BM_GeneratedDecode");
  printf("\n== figures (Message with a %zu-byte content, %zu bytes on the wire)\n", kContent.size(),
         Wire().size());
  printf("encode: PBBase %.0f/s, bare dynamic %.0f/s, generated %.0f/s\n", enc, enc_bare, enc_gen);
  printf("decode: PBBase %.0f/s, bare dynamic %.0f/s, generated %.0f/s\n", dec, dec_bare, dec_gen);
  printf(
      "encode ratio PBBase/bare dynamic %.3f (target >= 0.5), PBBase/generated %.3f, "
      "bare dynamic/generated %.3f\n",
      ratio(enc, enc_bare), ratio(enc, enc_gen), ratio(enc_bare, enc_gen));
  printf(
      "decode ratio PBBase/bare dynamic %.3f (target >= 0.5), PBBase/generated %.3f, "
      "bare dynamic/generated %.3f\n",
      ratio(dec, dec_bare), ratio(dec, dec_gen), ratio(dec_bare, dec_gen));
  benchmark::Shutdown();
  return 0;
}
