// The console reporter of a benchmark program that also keeps each run's rate
// counter by the run's name, for the figures it prints after its runs. A run
// that ended in an error keeps no rate.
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
      if (it != run.counters.end() && !run.error_occurred) {
        rates[run.benchmark_name()] = it->second.value;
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
