// The console reporter of a benchmark program that also keeps each run's rate
// counter by the run's name, for the figures it prints after its runs. A run
// that ended in an error keeps no rate. With --benchmark_repetitions a run's
// rate is the median of its repetitions.
#ifndef BENCH_RATE_REPORTER_H_
#define BENCH_RATE_REPORTER_H_

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvel_bench {

class RateReporter : public benchmark::ConsoleReporter {
 public:
  explicit RateReporter(std::string counter) : counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find(counter_);
      if (it == run.counters.end() || run.error_occurred) continue;
      rates[run.benchmark_name()] = it->second.value;
      // The median of the repetitions, reported after them, stands for the
      // run: one repetition on a loaded machine is far from typical.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        rates[run.run_name.str()] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> rates;

 private:
  std::string counter_;
};

}  // namespace quorvel_bench

#endif  // BENCH_RATE_REPORTER_H_
