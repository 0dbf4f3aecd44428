#pragma once
// Prints Google Benchmark's usual table and keeps each run's time, so a
// benchmark can print its subject as a ratio to a reference of the same run.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace vh2::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // CPU time by default: the machine may be shared, which inflates wall-clock
  // times unevenly. Benchmarks whose work runs in a child process use real time.
  explicit RatioReporter(bool real_time = false) : real_time_(real_time) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = real_time_ ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time of the first run whose name starts with the prefix, or -1.
  double time_of(const std::string& prefix) const {
    for (const auto& [name, t] : times_) {
      if (name.rfind(prefix, 0) == 0) return t;
    }
    return -1;
  }

  // subject / reference, or 0 when either is missing.
  double ratio(const std::string& subject, const std::string& reference) const {
    const auto s = times_.find(subject), r = times_.find(reference);
    if (s == times_.end() || r == times_.end() || r->second <= 0) return 0;
    return s->second / r->second;
  }

  void print_ratio(const std::string& subject, const std::string& reference) const {
    if (double r = ratio(subject, reference); r > 0)
      std::cout << "  " << subject << " / " << reference << " = " << r << "\n";
  }

 private:
  bool real_time_;
  std::map<std::string, double> times_;
};

}  // namespace vh2::bench
