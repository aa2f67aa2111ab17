#include <memory>
#include <mutex>
#include <utility>

#include "OCRRecognizerRuntime.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

namespace {
struct Registry {
  std::mutex mutex;
  std::shared_ptr<OCRRecognizerRuntime> runtime;
  TextRecognizerFactory platformFactory;
};

Registry& registry() {
  // Leaked on purpose: recognitions still running at exit keep using it.
  static Registry* const instance = new Registry();
  return *instance;
}
}  // namespace

std::shared_ptr<OCRRecognizerRuntime> recognizerRuntime() {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  // The platform recogniser is made on first use, unless a replacement came first.
  if (!shared.runtime) {
    std::shared_ptr<TextRecognizer> recognizer;
    try {
      if (shared.platformFactory) recognizer = shared.platformFactory();
    } catch (...) {
      // No recogniser: every request then fails with a no-device error.
    }
    shared.runtime = std::make_shared<OCRRecognizerRuntime>(std::move(recognizer));
  }
  return shared.runtime;
}

std::shared_ptr<OCRRecognizerRuntime> installRecognizerRuntime(
    std::shared_ptr<OCRRecognizerRuntime> runtime) {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  return std::exchange(shared.runtime, std::move(runtime));
}

std::shared_ptr<TextRecognizer> textRecognizer() {
  return recognizerRuntime()->recognizer();
}

void setPlatformTextRecognizerFactory(TextRecognizerFactory factory) {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  shared.platformFactory = std::move(factory);
}

void setTextRecognizer(std::shared_ptr<TextRecognizer> recognizer) {
  installRecognizerRuntime(std::make_shared<OCRRecognizerRuntime>(std::move(recognizer)));
}

}  // namespace FocusedWindowOCRService
