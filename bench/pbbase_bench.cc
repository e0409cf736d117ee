// Encode and decode of one Message with a 1 KB content: through PBBase (the
// dynamic messages of the embedded schema) beside the same schema compiled to
// generated classes (the peer). Two more figures split the dynamic decode into
// its parse and the copy into the members, and the encode into filling the
// dynamic message and serializing it, to show where the time goes.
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

// The dynamic decode without the copy into members: a new message of the
// type and its parse.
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

// The dynamic encode without filling: serializing an already filled message.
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
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  if (PeerMessage().SerializeAsString() != Wire()) {
    fprintf(stderr, "PBBase and the generated classes encode different bytes\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto rate = [&](const char* name) {
    auto it = reporter.rates.find(name);
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  auto ratio = [](double ours, double peer) { return peer > 0 ? ours / peer : 0.0; };
  double enc = rate("BM_PBBaseEncode"), enc_peer = rate("BM_GeneratedEncode");
  double dec = rate("BM_PBBaseDecode"), dec_peer = rate("BM_GeneratedDecode");
  printf("\n== figures (Message with a %zu-byte content, %zu bytes on the wire)\n", kContent.size(),
         Wire().size());
  printf("encode: PBBase %.0f/s, generated %.0f/s, ratio PBBase/generated %.3f\n", enc, enc_peer,
         ratio(enc, enc_peer));
  printf("decode: PBBase %.0f/s, generated %.0f/s, ratio PBBase/generated %.3f\n", dec, dec_peer,
         ratio(dec, dec_peer));
  double parse = rate("BM_DynamicParseOnly"), serialize = rate("BM_DynamicSerializeOnly");
  if (dec > 0 && parse > 0) {
    printf("decode time in the dynamic parse: %.0f%%, in copying out the members: %.0f%%\n",
           100.0 * dec / parse, 100.0 - 100.0 * dec / parse);
  }
  if (enc > 0 && serialize > 0) {
    printf("encode time in serializing: %.0f%%, in filling the dynamic message: %.0f%%\n",
           100.0 * enc / serialize, 100.0 - 100.0 * enc / serialize);
  }
  benchmark::Shutdown();
  return 0;
}
