#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "OCRTextCollector.h"

using namespace FocusedWindowOCRService;

// Scans run on pool threads, each with its own collector; the Unicode tables behind them are
// shared and built on first use, possibly by several threads at once.
TEST(TextCollectorThreads, CollectorsOnSeveralThreadsAgree) {
  std::vector<RecognizedTextObservation> observations;
  for (int i = 0; i < 40; ++i) {
    observations.push_back({{0.1, i * 0.02, 0.5, 0.01},
                            {"Ligne \u00E9t\u00E9 \U0001F44D\U0001F3FD " + std::to_string(i)}});
  }
  const OCRRegion region{{0, 0, 1000, 1000}, 1.0};

  constexpr int threadCount = 6;
  std::vector<OCRTextCollector> collectors(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] { collectors[t].append(observations, region, 1000, 1000); });
  }
  for (std::thread& thread : threads) thread.join();

  ASSERT_EQ(collectors[0].lines.size(), observations.size());
  EXPECT_EQ(collectors[0].lines.front(), "Ligne \u00E9t\u00E9 \U0001F44D\U0001F3FD 39");
  for (const OCRTextCollector& collector : collectors) {
    EXPECT_EQ(collector.lines, collectors[0].lines);
    EXPECT_EQ(collector.remainingCharacters, collectors[0].remainingCharacters);
  }
}
