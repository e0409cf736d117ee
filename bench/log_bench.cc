// Lines per second and bytes on disk per line of the encrypted log in
// asynchronous mode, beside spdlog's asynchronous file logger writing the same
// 100-byte lines in the same run, from 1 and from 4 threads.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "bench/rate_reporter.h"
#include "core/comm/strutil.h"
#include "core/log/appender.h"
#include "core/log/log_block_reader.h"
#include "core/log/log_ecdh.h"
#include "core/log/qlogger.h"

namespace {

const char kTag[] = "bench";
// Counts every call the library makes to the benchmark, its calibration runs included, because
// those lines reach the files too. Bytes per line would come out too high if only the final run
// counted.
std::atomic<uint64_t> g_quorvel_lines{0};
std::atomic<uint64_t> g_spdlog_lines{0};
std::shared_ptr<spdlog::logger> g_spdlog;

// 100 bytes of message that change from line to line, as real lines do.
void MakeLine(char (&line)[101], uint64_t n, int thread) {
  // Both remainders fit their fields: the first stays below 0xffffffff, eight hex digits, and the
  // second below 999983, six digits. Multiplying by 2654435761 scatters neighbouring values: n=1
  // prints 9e3779b1 and n=2 prints 3c6ef363.
  snprintf(line, sizeof(line),
           "seq=%010llu thread=%02d conversation=%08llx state=sent bytes=%06llu retry=0 "
           "route=long-link ok",
           static_cast<unsigned long long>(n), thread,
           static_cast<unsigned long long>(n * 2654435761u % 0xffffffffu),
           static_cast<unsigned long long>(n % 999983));
}

void BM_QuorvelAsync(benchmark::State& state) {
  char line[101];
  // Each thread numbers its own lines from 0, so a seq value repeats between threads and runs;
  // only the thread field tells the threads apart.
  uint64_t n = 0;
  for (auto _ : state) {
    MakeLine(line, n++, state.thread_index());
    qinfo(kTag) << line;
  }
  state.SetItemsProcessed(state.iterations());
  // Added once after the loop, so the threads don't contend for the shared atomic while they are
  // timed.
  g_quorvel_lines += state.iterations();
}
// UseRealTime rates by wall clock and puts "/real_time" into the benchmark's name, which main
// needs to look the rate up.
BENCHMARK(BM_QuorvelAsync)->Threads(1)->Threads(4)->UseRealTime();

void BM_SpdlogAsync(benchmark::State& state) {
  char line[101];
  uint64_t n = 0;
  for (auto _ : state) {
    MakeLine(line, n++, state.thread_index());
    g_spdlog->info(line);
  }
  state.SetItemsProcessed(state.iterations());
  g_spdlog_lines += state.iterations();
}
BENCHMARK(BM_SpdlogAsync)->Threads(1)->Threads(4)->UseRealTime();

// A file that can't be opened reads as an empty string; main relies on this to try the day before.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines the log really holds, lines replaced because the buffer was full, and
// the lost lines the log reports.
void CountLines(const std::string& file, const unsigned char* key, uint64_t* kept,
                uint64_t* replaced, uint64_t* dropped) {
  LogBlockReader reader(file.data(), file.size());
  LogBlockDecoder decoder(key);
  LogBlockView block;
  std::string text;
  while (reader.Next(&block)) decoder.Decode(block, &text);
  *kept = 0;
  *replaced = 0;
  // The brackets that end the header tie the match to the start of a message, so each line counts
  // once. Changing the start of MakeLine's format means changing this text too.
  for (size_t at = text.find("][seq="); at != std::string::npos; at = text.find("][seq=", at + 1)) {
    ++*kept;
  }
  for (size_t at = text.find("BUFFER_BLOCK_LENTH*4/5"); at != std::string::npos;
       at = text.find("BUFFER_BLOCK_LENTH*4/5", at + 1)) {
    ++*replaced;
  }
  const char kDropped[] = "log lines dropped, the buffer was full: ";
  *dropped = 0;
  // sizeof counts the terminating zero, so the minus 1 lands on the first digit, and strtoull
  // stops at the first non-digit. Reports add up: one of 12 and one of 5 give 17.
  for (size_t at = text.find(kDropped); at != std::string::npos; at = text.find(kDropped, at + 1)) {
    *dropped += strtoull(text.c_str() + at + sizeof(kDropped) - 1, nullptr, 10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/log_benchXXXXXX";
  // mkdtemp writes the final name over the X's, so tmpl has to be a writable array.
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string dir = tmpl;

  unsigned char public_key[64];
  unsigned char private_key[32];
  // A key pair for this run alone: the log gets the public half as hex, and CountLines decodes
  // with the private half.
  if (!EccMakeKey(public_key, private_key)) return 1;
  qlogger_SetLevel(kLevelDebug);
  if (appender_open(kAppenderAsync, dir.c_str(), "Quorvel",
                    strutil::HexText(public_key, sizeof(public_key)).c_str()) != kAppenderOpened) {
    fprintf(stderr, "the log did not open with encryption\n");
    return 1;
  }
  // The pool must exist before the async logger is created, or the factory makes a default one.
  // The factory's policy blocks the caller when the 8192 slots are full, so spdlog loses no lines.
  spdlog::init_thread_pool(8192, 1);
  std::string spdlog_path = dir + "/spdlog.txt";
  g_spdlog = spdlog::basic_logger_mt<spdlog::async_factory>("bench", spdlog_path, true);
  // A header like ours: level, time, process and thread, tag.
  g_spdlog->set_pattern("[%L][%Y-%m-%d %z %H:%M:%S.%e][%P, %t][%n][%v");

  quorvel_bench::RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);

  appender_close();
  g_spdlog->flush();
  g_spdlog.reset();
  // Joins the worker after it has drained its queue; only then is spdlog's file complete enough to
  // measure.
  spdlog::shutdown();

  // appender_close writes into the file of the current local day.
  std::string quorvel_file;
  // Today's file comes first; yesterday's is tried if midnight passed between the close and this
  // loop.
  for (int back = 0; back < 2 && quorvel_file.empty(); ++back) {
    time_t t = time(nullptr) - back * 86400;
    struct tm tm;
    localtime_r(&t, &tm);
    char name[64];
    snprintf(name, sizeof(name), "/Quorvel_%d%02d%02d.qlog", 1900 + tm.tm_year, 1 + tm.tm_mon,
             tm.tm_mday);
    quorvel_file = ReadFile(dir + name);
  }
  std::string spdlog_file = ReadFile(spdlog_path);
  uint64_t kept = 0;
  uint64_t replaced = 0;
  uint64_t dropped = 0;
  CountLines(quorvel_file, private_key, &kept, &replaced, &dropped);

  auto rate = [&](const std::string& name) {
    // find instead of [] lets a benchmark left out by a filter read as 0 without adding an entry.
    auto it = reporter.rates.find(name);
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  printf("\n== figures\n");
  for (int threads : {1, 4}) {
    std::string suffix = "/real_time/threads:" + std::to_string(threads);
    double ours = rate("BM_QuorvelAsync" + suffix);
    double peer = rate("BM_SpdlogAsync" + suffix);
    printf("%d thread(s): quorvel %.0f lines/s, spdlog %.0f lines/s, ratio quorvel/spdlog %.3f\n",
           threads, ours, peer, peer > 0 ? ours / peer : 0.0);
  }
  uint64_t q_lines = g_quorvel_lines.load();
  uint64_t s_lines = g_spdlog_lines.load();
  // Divides by lines logged, not lines decoded, so losses lower the figure: 90000 bytes for 1000
  // lines logged is 90, even if 100 of them were dropped. Read it beside the counts printed last.
  double q_bytes = q_lines ? static_cast<double>(quorvel_file.size()) / q_lines : 0;
  double s_bytes = s_lines ? static_cast<double>(spdlog_file.size()) / s_lines : 0;
  printf(
      "bytes on disk per line: quorvel %.1f (compressed, encrypted), spdlog %.1f (plain), "
      "ratio %.3f\n",
      q_bytes, s_bytes, s_bytes > 0 ? q_bytes / s_bytes : 0.0);
  printf(
      "quorvel lines logged %llu, decoded %llu, replaced by the buffer-full line %llu, reported "
      "dropped %llu\n",
      static_cast<unsigned long long>(q_lines), static_cast<unsigned long long>(kept),
      static_cast<unsigned long long>(replaced), static_cast<unsigned long long>(dropped));

  std::string cleanup = "rm -rf " + dir;
  if (system(cleanup.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
  return 0;
}
