/*
 * Builds recogniser requests and runs them on one region. observations() takes the current runtime
 * and hands it an accurate and a fast pass as callables; each pass builds its own request from the
 * recogniser before calling perform() on it. Failures travel back as error values, and a null
 * recogniser is reported before it is used.
 */
#include "TextRequests.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "OCRVisionExecutor.h"

namespace FocusedWindowOCRService {

namespace {

// Returns a copy, so the caller may move from it without touching the stage list.
std::optional<ComputeDevice> firstOfKind(const std::vector<ComputeDevice>& devices,
                                         ComputeDeviceKind kind) {
  const auto found = std::ranges::find(devices, kind, &ComputeDevice::kind);
  if (found == devices.end()) return std::nullopt;
  return *found;
}

}  // namespace

OCRResultOf<TextRecognitionRequest> makeTextRecognitionRequest(
    OCRComputePreference computePreference, TextRecognizer& recognizer) {
  TextRecognitionRequest request;
  request.recognitionLevel = RecognitionLevel::accurate;
  request.usesLanguageCorrection = true;
  // Returns before the stages are queried, so this choice cannot fail here and leaves
  // computeDevices empty.
  if (computePreference == OCRComputePreference::cpuOnly) {
    request.recognitionLevel = RecognitionLevel::fast;
    request.usesCPUOnly = true;
    return request;
  }

  auto stages = recognizer.supportedComputeStageDevices();
  if (!stages) return std::unexpected(stages.error());
  if (stages->empty()) return std::unexpected(errorCode(OCRError::noReliableComputeDevice));
  // One unusable stage fails the whole request: a stage offering a neural engine and a CPU gets
  // the CPU, one offering only a neural engine ends with the error.
  for (const ComputeStage& stage : *stages) {
    auto device = firstOfKind(stage.supportedDevices, ComputeDeviceKind::gpu);
    if (!device) device = firstOfKind(stage.supportedDevices, ComputeDeviceKind::cpu);
    if (!device) return std::unexpected(errorCode(OCRError::noReliableComputeDevice));
    request.computeDevices.emplace_back(stage.name, std::move(*device));
  }
  return request;
}

OCRResultOf<TextRecognitionRequest> makeTextRecognitionRequest(
    OCRComputePreference computePreference) {
  // Holding the shared pointer keeps the recogniser alive if another thread replaces it meanwhile.
  const std::shared_ptr<TextRecognizer> recognizer = textRecognizer();
  if (!recognizer) return std::unexpected(errorCode(OCRError::noReliableComputeDevice));
  return makeTextRecognitionRequest(computePreference, *recognizer);
}

OCRResultOf<Observations> accuratePass(TextRecognizer* recognizer, const RecognitionInput& input,
                                       const RecognitionControl& control) {
  if (!recognizer) return std::unexpected(errorCode(OCRError::noReliableComputeDevice));
  auto request = makeTextRecognitionRequest(OCRComputePreference::accelerated, *recognizer);
  if (!request) return std::unexpected(request.error());
  return recognizer->perform(*request, input, control);
}

OCRResultOf<Observations> fastPass(TextRecognizer* recognizer, const RecognitionInput& input,
                                   const RecognitionControl& control) {
  if (!recognizer) return std::unexpected(errorCode(OCRError::noReliableComputeDevice));
  auto request = makeTextRecognitionRequest(OCRComputePreference::cpuOnly, *recognizer);
  if (!request) return std::unexpected(request.error());
  // Taken after the request is built, so only the recogniser's run is serialised with other fast
  // passes.
  std::lock_guard lock(visionExecutor().fastLock);
  return recognizer->perform(*request, input, control);
}

OCRAttempt<Observations> observations(const RecognitionInput& in, std::optional<Deadline> deadline,
                                      std::stop_token stop) {
  const RecognitionControl control{deadline, std::move(stop)};
  // This reference keeps the runtime alive through the attempt even if a replacement is installed.
  // The passes capture locals by reference, so they must not be called after this function
  // returns.
  const std::shared_ptr<OCRRecognizerRuntime> runtime = recognizerRuntime();
  TextRecognizer* const recognizer = runtime->recognizer().get();
  return runtime->perform([&] { return accuratePass(recognizer, in, control); },
                          [&] { return fastPass(recognizer, in, control); }, deadline,
                          control.stop);
}

}  // namespace FocusedWindowOCRService
