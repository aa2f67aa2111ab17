/*
 * Gives tests recognisers whose answers are fixed in advance. The remote one notes what it was
 * handed, returns a future at once and fulfils it from a background thread after the delay; the
 * local one answers directly.
 */
#include "ScriptedHook.h"

#include <condition_variable>
#include <future>
#include <mutex>

#include "ostrel/OwnedThreads.h"

namespace ostrel::testing {

using namespace FocusedWindowOCRService;

namespace {
// The hooks' delayed answers; at exit they are told to answer at once and are joined.
ostrel::OwnedThreads& hookThreads() {
  static ostrel::OwnedThreads threads;
  return threads;
}
}  // namespace

RemoteImageRecognizer scriptedHook(RecognitionReport report, std::shared_ptr<HookCalls> calls,
                                   std::chrono::milliseconds delay) {
  return
      [report, calls, delay](std::vector<std::uint8_t> png, double scale, std::int64_t timeoutMs) {
        ++calls->count;
        {
          // Readers of these three fields need the same lock; count and finished are atomic. A
          // later call overwrites what an earlier one left.
          std::lock_guard lock(calls->mutex);
          calls->png = std::move(png);
          calls->scale = scale;
          calls->timeoutMs = timeoutMs;
        }
        auto promise = std::make_shared<std::promise<RecognitionReport>>();
        hookThreads().start([promise, report, calls, delay](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          // The predicate stays false, so the wait ends only when the delay is over or a stop is
          // requested.
          wake.wait_for(lock, stop, delay, [] { return false; });
          // Set before the answer, so whoever has the report from the future also sees finished as
          // true.
          calls->finished = true;
          promise->set_value(report);
        });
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
