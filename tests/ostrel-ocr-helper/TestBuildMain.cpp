/*
 * Runs the helper's real main with an engine chosen by OSTREL_TEST_ENGINE, so that tests can meet
 * stalls and failures in a separate process. "never" replaces the engine's recognition call, while
 * the two recogniser modes keep the engine and swap the TextRecognizer beneath it. Any other
 * value, or none, leaves both alone. The choice is made before main takes over the engine.
 */
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OCRHelperMain.h"
#include "OstrelOCRCore/LinuxPlatform.h"
#include "TextRecognizer.h"

namespace {

using namespace FocusedWindowOCRService;

// A recogniser whose passes never end.
class StalledRecognizer final : public TextRecognizer {
 public:
  // Lists one stage, unlike PoisonedRecognizer's empty list.
  OCRResultOf<std::vector<ComputeStage>> supportedComputeStageDevices() override {
    return std::vector<ComputeStage>{{"line recognition", {{ComputeDeviceKind::cpu, "cpu"}}}};
  }
  OCRResultOf<std::vector<RecognizedTextObservation>> perform(const TextRecognitionRequest&,
                                                              const RecognitionInput&,
                                                              const RecognitionControl&) override {
    std::unique_lock lock(mutex_);
    // The predicate stays false, so neither a notification nor a spurious wake-up ends the wait.
    // The calling thread is held for good, and the control argument is not looked at.
    never_.wait(lock, [] { return false; });
    return {};
  }

 private:
  std::mutex mutex_;
  std::condition_variable never_;
};

// A recogniser that lists no compute stage, so the warm-up poisons the accurate level, and
// whose fast passes find no text.
class PoisonedRecognizer final : public TextRecognizer {
 public:
  OCRResultOf<std::vector<ComputeStage>> supportedComputeStageDevices() override {
    return std::vector<ComputeStage>{};
  }
  OCRResultOf<std::vector<RecognizedTextObservation>> perform(const TextRecognitionRequest&,
                                                              const RecognitionInput&,
                                                              const RecognitionControl&) override {
    // An empty list is a success without text, not an error.
    return std::vector<RecognizedTextObservation>{};
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  ostrel::ocr::installLinuxPlatform();
  const char* mode = std::getenv("OSTREL_TEST_ENGINE");
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  const std::string engineMode = mode ? mode : "";
  RecognitionEngine engine = focusedWindowOCREngine();
  if (engineMode == "never") {
    // Keeps every promise alive and unfulfilled for the life of the process.
    auto pending = std::make_shared<std::vector<std::promise<RecognitionReport>>>();
    auto guard = std::make_shared<std::mutex>();
    // The lambda shares ownership of the list and its mutex, so copies of the engine add to the
    // same list.
    engine.recognizeEncodedImageReport = [pending, guard](std::vector<std::uint8_t>, double,
                                                          std::int64_t, std::string) {
      // Held across both steps, so that back() is the promise this call has just added. When the
      // vector grows it moves the promises, which leaves their futures attached.
      std::lock_guard lock(*guard);
      pending->emplace_back();
      return pending->back().get_future();
    };
  } else if (engineMode == "stalled-recognizer") {
    setTextRecognizer(std::make_shared<StalledRecognizer>());
  } else if (engineMode == "poisoned-recognizer") {
    setTextRecognizer(std::make_shared<PoisonedRecognizer>());
  }
  OstrelOCRHelperMain::main(arguments, std::move(engine));
  return 0;
}
