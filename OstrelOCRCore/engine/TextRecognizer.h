#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Deadline.h"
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

// One recognised line: its box normalised to the region it was read from, origin at the
// bottom-left, and its candidate strings, best first. `words` is empty when the recogniser
// does not report words.
struct RecognizedTextObservation {
  NormalizedRect boundingBox;
  std::vector<std::string> topCandidates;
  std::vector<RecognizedWord> words;
};

// A rectangle of a bitmap, read in place: top-left origin, whole pixels, inside the bitmap.
struct BitmapRegion {
  const Bitmap* bitmap = nullptr;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  static BitmapRegion whole(const Bitmap& bitmap) {
    return {&bitmap, 0, 0, bitmap.width(), bitmap.height()};
  }
  // Rows of the region of an argb32 bitmap, or of a grey8 one.
  const std::uint32_t* row(int r) const { return bitmap->row(y + r) + x; }
  const std::uint8_t* greyRow(int r) const { return bitmap->greyRow(y + r) + x; }
};

// What one request reads: a region of the capture, and how many pixels a point of text takes
// there as the caller believes (the capture's density times the region's enlargement).
struct RecognitionInput {
  BitmapRegion region;
  double pixelsPerPoint = 1;
  // The models to read with, "deu+eng"; empty for the recogniser's default.
  std::string languages;
};

// When a running request should give up: its deadline passed or its caller stopped asking.
struct RecognitionControl {
  std::optional<Deadline> deadline;
  std::stop_token stop;
  bool shouldStop() const { return stop.stop_requested() || deadlineHasPassed(deadline); }
};

template <class T>
using OCRResultOf = std::expected<T, OCRErrorCode>;

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  virtual OCRResultOf<std::vector<ComputeStage>> supportedComputeStageDevices() = 0;
  // Runs one request on one region. A request whose control says stop ends early with
  // OCRError::timedOut.
  virtual OCRResultOf<std::vector<RecognizedTextObservation>> perform(
      const TextRecognitionRequest& request, const RecognitionInput& input,
      const RecognitionControl& control) = 0;
  // Why inputs naming `languages` cannot be read (a model that is not installed), or nothing
  // when they can. A recogniser without a choice of languages accepts any.
  virtual std::optional<std::string> languagesProblem(std::string_view /*languages*/) {
    return std::nullopt;
  }
};

// The process-wide recogniser: the platform's unless replaced before first use.
std::shared_ptr<TextRecognizer> textRecognizer();
// Replaces the process-wide recogniser, under a runtime of its own (warming, not poisoned);
// passes already running finish with the one they started with.
void setTextRecognizer(std::shared_ptr<TextRecognizer> recognizer);
// How the platform's recogniser is made on first use, handed in by the program's start-up.
// Without one, every request fails with a no-device error.
using TextRecognizerFactory = std::function<std::shared_ptr<TextRecognizer>()>;
void setPlatformTextRecognizerFactory(TextRecognizerFactory factory);

}  // namespace FocusedWindowOCRService
