#include "ScriptedHook.h"

#include <future>
#include <thread>

namespace ostrel::testing {

using namespace FocusedWindowOCRService;

RemoteImageRecognizer scriptedHook(RecognitionReport report, std::shared_ptr<HookCalls> calls,
                                   std::chrono::milliseconds delay) {
  return
      [report, calls, delay](std::vector<std::uint8_t> png, double scale, std::int64_t timeoutMs) {
        ++calls->count;
        {
          std::lock_guard lock(calls->mutex);
          calls->png = std::move(png);
          calls->scale = scale;
          calls->timeoutMs = timeoutMs;
        }
        auto promise = std::make_shared<std::promise<RecognitionReport>>();
        std::thread([promise, report, calls, delay] {
          std::this_thread::sleep_for(delay);
          calls->finished = true;
          promise->set_value(report);
        }).detach();
        return promise->get_future();
      };
}

OCRResultOf<std::vector<ComputeStage>> ScriptedTextRecognizer::supportedComputeStageDevices() {
  return std::vector<ComputeStage>{{"recognition", {{ComputeDeviceKind::cpu, "cpu"}}}};
}

OCRResultOf<std::vector<RecognizedTextObservation>> ScriptedTextRecognizer::perform(
    const TextRecognitionRequest&, const RecognitionInput&, const RecognitionControl&) {
  return std::vector<RecognizedTextObservation>{{NormalizedRect{0.1, 0.4, 0.8, 0.2}, {text_}}};
}

}  // namespace ostrel::testing
