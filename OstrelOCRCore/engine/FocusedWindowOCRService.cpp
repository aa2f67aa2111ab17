#include "OstrelOCRCore/FocusedWindowOCRService.h"

#include <utility>

#include "OCRVisionExecutor.h"
#include "ReadinessBootstrap.h"

namespace FocusedWindowOCRService {

void startPrewarming() {
  visionExecutor().startReadinessBootstrap(runReadinessBootstrap);
}

bool isVisionReady() {
  return visionExecutor().recognizer.state() == RecognitionState::accurateReady;
}

RecognitionState recognitionState() {
  return visionExecutor().recognizer.state();
}

std::optional<std::string> recognitionErrorDomain() {
  auto error = visionExecutor().recognizer.poisonError();
  if (!error) return std::nullopt;
  return std::move(error->domain);
}

std::optional<std::int64_t> recognitionErrorCode() {
  auto error = visionExecutor().recognizer.poisonError();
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
