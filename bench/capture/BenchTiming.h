#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Timing for the capture benchmarks: the median wall time of repeated runs.
namespace ostrel::bench {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds: the median of `runs` calls of `work`; -1 as soon as one call reports failure.
inline double timeMedian(int runs, const std::function<bool()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) return -1;
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  return median(times);
}

}  // namespace ostrel::bench
