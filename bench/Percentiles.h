// The timing figures both real-time benchmarks report: median, 99th percentile and maximum of their
// samples, in microseconds.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Sorts the samples and sets the counters p50_us, p99_us and max_us. With no samples the benchmark
// is marked failed with `whyEmpty` and false is returned.
inline bool ReportPercentiles(benchmark::State& state, std::vector<double>& samplesUs, const char* whyEmpty) {
  if (samplesUs.empty()) {
    state.SkipWithError(whyEmpty);
    return false;
  }
  std::sort(samplesUs.begin(), samplesUs.end());
  auto at = [&](double q) {
    return samplesUs[std::min(samplesUs.size() - 1, static_cast<size_t>(q * (samplesUs.size() - 1)))];
  };
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = samplesUs.back();
  return true;
}
