#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "TextRecognizer.h"

namespace ostrel::testing {

using FocusedWindowOCRService::RecognitionReport;

// What a scripted remote recognizer was handed.
struct HookCalls {
  std::atomic<int> count{0};
  std::atomic<bool> finished{false};
  std::mutex mutex;
  std::vector<std::uint8_t> png;
  double scale = 0;
  std::int64_t timeoutMs = 0;
};

// A remote image recognizer that answers `report` after `delay` on a thread of its own.
FocusedWindowOCRService::RemoteImageRecognizer scriptedHook(
    RecognitionReport report, std::shared_ptr<HookCalls> calls,
    std::chrono::milliseconds delay = std::chrono::milliseconds(0));

// A text recogniser that reads `text` as one line in every bitmap it is shown.
class ScriptedTextRecognizer : public FocusedWindowOCRService::TextRecognizer {
 public:
  explicit ScriptedTextRecognizer(std::string text) : text_(std::move(text)) {}
  FocusedWindowOCRService::OCRResultOf<std::vector<FocusedWindowOCRService::ComputeStage>>
  supportedComputeStageDevices() override;
  FocusedWindowOCRService::OCRResultOf<
      std::vector<FocusedWindowOCRService::RecognizedTextObservation>>
  perform(const FocusedWindowOCRService::TextRecognitionRequest&,
          const FocusedWindowOCRService::RecognitionInput&,
          const FocusedWindowOCRService::RecognitionControl&) override;

 private:
  std::string text_;
};

}  // namespace ostrel::testing
