#include <memory>
#include <mutex>
#include <utility>

#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

namespace {
struct Registry {
  std::mutex mutex;
  std::shared_ptr<TextRecognizer> recognizer;
  TextRecognizerFactory platformFactory;
  bool platformTried = false;
};

Registry& registry() {
  // Leaked on purpose: recognitions still running at exit keep using it.
  static Registry* const instance = new Registry();
  return *instance;
}
}  // namespace

std::shared_ptr<TextRecognizer> textRecognizer() {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  // The platform recogniser is made once, on first use, unless a replacement came first.
  if (!shared.recognizer && !shared.platformTried) {
    shared.platformTried = true;
    try {
      if (shared.platformFactory) shared.recognizer = shared.platformFactory();
    } catch (...) {
      // No recogniser: every request then fails with a no-device error.
    }
  }
  return shared.recognizer;
}

void setPlatformTextRecognizerFactory(TextRecognizerFactory factory) {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  shared.platformFactory = std::move(factory);
}

void setTextRecognizer(std::shared_ptr<TextRecognizer> recognizer) {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  shared.recognizer = std::move(recognizer);
}

}  // namespace FocusedWindowOCRService
