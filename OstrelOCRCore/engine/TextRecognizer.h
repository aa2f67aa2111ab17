#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"
#include "OstrelOCRCore/OCRError.h"
#include "OstrelOCRCore/RecognitionRecords.h"

// The seam between the engine and the platform's text recogniser. The engine above it
// never sees a platform header; tests put a fake behind it.
namespace FocusedWindowOCRService {

enum class RecognitionLevel { accurate, fast };
enum class ComputeDeviceKind { cpu, gpu, neuralEngine };

struct ComputeDevice {
  ComputeDeviceKind kind = ComputeDeviceKind::cpu;
  std::string name;
};

// One compute stage of the recogniser and the devices it can run on.
struct ComputeStage {
  std::string name;
  std::vector<ComputeDevice> supportedDevices;
};

struct TextRecognitionRequest {
  RecognitionLevel recognitionLevel = RecognitionLevel::accurate;
  bool usesLanguageCorrection = false;
  bool usesCPUOnly = false;
  // Device bound to each stage by name, in the order the stages were listed.
  std::vector<std::pair<std::string, ComputeDevice>> computeDevices;
};

// One recognised line: its box normalised to the bitmap it was read from, origin at the
// bottom-left, and its candidate strings, best first.
struct RecognizedTextObservation {
  NormalizedRect boundingBox;
  std::vector<std::string> topCandidates;
};

template <class T>
using OCRResultOf = std::expected<T, OCRErrorCode>;

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  virtual OCRResultOf<std::vector<ComputeStage>> supportedComputeStageDevices() = 0;
  // Runs one request on one bitmap. `pixelsPerPoint` is the capture's pointPixelScale times
  // the region's renderScale: how large the text is in this bitmap.
  virtual OCRResultOf<std::vector<RecognizedTextObservation>> perform(
      const TextRecognitionRequest& request, const Bitmap& bitmap, double pixelsPerPoint) = 0;
};

// The process-wide recogniser: Tesseract unless replaced before first use.
std::shared_ptr<TextRecognizer> textRecognizer();
// Replaces the process-wide recogniser; call before the engine is first used.
void setTextRecognizer(std::shared_ptr<TextRecognizer> recognizer);
// The platform's recogniser (defined by the platform backend).
std::shared_ptr<TextRecognizer> makePlatformTextRecognizer();

}  // namespace FocusedWindowOCRService
