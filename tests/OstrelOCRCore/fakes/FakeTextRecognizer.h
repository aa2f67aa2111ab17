#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TextRecognizer.h"

namespace FocusedWindowOCRService::testing {

// A recogniser whose answers, compute stages and timing the test decides. Thread-safe.
class FakeTextRecognizer : public TextRecognizer {
 public:
  using Observations = std::vector<RecognizedTextObservation>;

  struct Call {
    TextRecognitionRequest request;
    int x = 0;  // the region read, in the capture's pixels
    int y = 0;
    int width = 0;
    int height = 0;
    double pixelsPerPoint = 0;
    std::thread::id thread;
    PixelFormat format = PixelFormat::argb32;  // of the bitmap handed in
    std::size_t index = 0;                     // position among all calls of its level
  };
  using Handler = std::function<OCRResultOf<Observations>(const Call&)>;

  // Stages default to Tesseract's shape: two stages with one CPU each.
  FakeTextRecognizer();
  // Installs a new fake as the process-wide recogniser, under a runtime of its own (warming,
  // not poisoned, whatever an earlier test left), and returns it.
  static std::shared_ptr<FakeTextRecognizer> install();

  void setStages(OCRResultOf<std::vector<ComputeStage>> stages);
  // The answer of every call at `level` (default: success without observations).
  void setResult(RecognitionLevel level, OCRResultOf<Observations> result);
  // Computes each answer at `level` instead of setResult's fixed one.
  void setHandler(RecognitionLevel level, Handler handler);

  // From now on, calls at `level` block until release(level).
  void stall(RecognitionLevel level);
  void release(RecognitionLevel level);
  // From now on, calls at `level` hold until their control says stop (their deadline passed
  // or their caller stopped asking), then fail with OCRError::timedOut.
  void holdUntilStopped(RecognitionLevel level);
  // Waits until `count` passes at `level` ended that way; false when `timeout` passed first.
  bool waitForStoppedPasses(RecognitionLevel level, std::size_t count,
                            std::chrono::milliseconds timeout);
  // Blocks until `count` calls at `level` are held by a stall (of either kind).
  void waitUntilStalled(RecognitionLevel level, std::size_t count);

  std::vector<Call> calls(RecognitionLevel level) const;
  std::size_t callCount(RecognitionLevel level) const;
  std::size_t stageQueries() const;

  OCRResultOf<std::vector<ComputeStage>> supportedComputeStageDevices() override;
  OCRResultOf<Observations> perform(const TextRecognitionRequest& request,
                                    const RecognitionInput& input,
                                    const RecognitionControl& control) override;

 private:
  struct Level {
    OCRResultOf<Observations> result = Observations{};
    Handler handler;
    bool stalled = false;
    bool holdsUntilStopped = false;
    std::size_t held = 0;
    std::size_t stoppedPasses = 0;
    std::vector<Call> calls;
  };
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  OCRResultOf<std::vector<ComputeStage>> stages_;
  std::size_t stageQueries_ = 0;
  std::map<RecognitionLevel, Level> levels_;
};

// One observation whose box is the given rectangle (normalised, origin bottom-left).
RecognizedTextObservation fakeObservation(std::string text,
                                          NormalizedRect box = {0.1, 0.4, 0.8, 0.2});

}  // namespace FocusedWindowOCRService::testing
