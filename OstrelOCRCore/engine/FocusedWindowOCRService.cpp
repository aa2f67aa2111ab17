#include "OstrelOCRCore/FocusedWindowOCRService.h"

#include <memory>
#include <utility>

#include "OCRVisionExecutor.h"
#include "ReadinessBootstrap.h"

namespace FocusedWindowOCRService {

void startPrewarming() {
  std::shared_ptr<OCRRecognizerRuntime> runtime = recognizerRuntime();
  if (!runtime->beginWarmup()) return;
  visionExecutor().startReadinessBootstrap(
      [runtime = std::move(runtime)] { runReadinessBootstrap(*runtime); });
}

bool isVisionReady() {
  return recognizerRuntime()->state() == RecognitionState::accurateReady;
}

RecognitionState recognitionState() {
  return recognizerRuntime()->state();
}

std::optional<std::string> recognitionErrorDomain() {
  auto error = recognizerRuntime()->poisonError();
  if (!error) return std::nullopt;
  return std::move(error->domain);
}

std::optional<std::int64_t> recognitionErrorCode() {
  auto error = recognizerRuntime()->poisonError();
  if (!error) return std::nullopt;
  return error->code;
}

namespace {
RemoteImageRecognizer& remoteImageRecognizerSlot() {
  // Leaked on purpose: captures still running at exit may read it.
  static RemoteImageRecognizer* const slot = new RemoteImageRecognizer();
  return *slot;
}
}  // namespace

// Not synchronised: the hook is set before any capture starts and left alone afterwards.
void setRemoteImageRecognizer(RemoteImageRecognizer recognizer) {
  remoteImageRecognizerSlot() = std::move(recognizer);
}

const RemoteImageRecognizer& remoteImageRecognizer() {
  return remoteImageRecognizerSlot();
}

}  // namespace FocusedWindowOCRService
