#pragma once
// Shared main for the benchmark programs: runs Google Benchmark with its usual table, keeps every
// run's time per iteration, then prints the program's figures as `figure <name> <value> <unit>`,
// computed from the runs of this same invocation.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace bench {

class Results {
 public:
  // Real time of one iteration in nanoseconds, by benchmark name (the name as the table shows it).
  [[nodiscard]] bool Has(const std::string& name) const { return nanos_.count(name) != 0; }
  [[nodiscard]] double Nanos(const std::string& name) const {
    const auto it = nanos_.find(name);
    return it == nanos_.end() ? -1 : it->second;
  }
  [[nodiscard]] double Counter(const std::string& name, const std::string& counter) const {
    const auto it = counters_.find(name + "/" + counter);
    return it == counters_.end() ? -1 : it->second;
  }

 private:
  friend class Reporter;
  std::map<std::string, double> nanos_;
  std::map<std::string, double> counters_;
};

class Reporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so that piped output has clean `figure` lines.
  explicit Reporter(Results& results)
      : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular), results_(results) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const double perIteration =
          run.iterations > 0 ? run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) : -1;
      results_.nanos_[run.benchmark_name()] = perIteration;
      for (const auto& [key, counter] : run.counters) results_.counters_[run.benchmark_name() + "/" + key] = counter.value;
    }
  }

 private:
  Results& results_;
};

inline void Figure(const char* name, double value, const char* unit) {
  std::printf("figure %s %.4g %s\n", name, value, unit);
}

inline int Main(int argc, char** argv, const std::function<void(const Results&)>& figures) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Results results;
  Reporter reporter(results);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  figures(results);
  return 0;
}

}  // namespace bench
