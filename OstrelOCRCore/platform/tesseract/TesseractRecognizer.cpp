#include "TesseractRecognizer.h"

#include <leptonica/allheaders.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

#include "RecognitionLanguages.h"
#include "TesseractImagePreparation.h"
#include "TesseractPageReading.h"
#include "TesseractSettings.h"

namespace ostrel::ocr::tesseract {

namespace {

// Leptonica writes its warnings and errors ("Error in boxClipToRectangle: ...") to standard
// error, which is the terminal of whoever runs the recogniser in process; what they say is
// already in the results (an image that could not be made, a box outside the page).
void keepLeptonicaQuiet() {
  static std::once_flag once;
  std::call_once(once, [] { leptSetStderrHandler([](const char*) {}); });
}

}  // namespace

std::shared_ptr<TextRecognizer> makeTesseractRecognizer(std::string defaultLanguages) {
  const std::filesystem::path tessdata = tessdataDirectory();
  if (defaultLanguages.empty())
    defaultLanguages = ostrel::ocr::tesseract::defaultLanguages(tessdata);
  return std::make_shared<TesseractRecognizer>(tessdata, poolSize(), std::move(defaultLanguages));
}

TesseractRecognizer::TesseractRecognizer(std::filesystem::path tessdata, int poolSize,
                                         std::string defaultLanguages)
    : tessdata_(std::move(tessdata)),
      poolSize_(std::max(poolSize, 1)),
      defaultLanguages_(std::move(defaultLanguages)),
      readers_(OSTREL_PRODUCT_ID_PREFIX ".ocr-readers",
               static_cast<std::size_t>(std::max(poolSize_ - 1, 1))) {
  keepLeptonicaQuiet();
  // Each thread that allocates gets a malloc arena of its own, up to eight per processor, and
  // glibc keeps what a freed arena held. Allocating threads here are the readers, the thread
  // running a pass and the one decoding its image: an arena each is enough.
  if (!std::getenv("MALLOC_ARENA_MAX")) ::mallopt(M_ARENA_MAX, poolSize_ + 1);
  // Images (megabytes each) go straight to the system and back. Left to itself, glibc raises
  // this threshold after the first large free, and every later image then lands in an arena
  // that keeps its pages long after.
  if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void TesseractRecognizer::passEnded() {
  if (passesInFlight_.fetch_sub(1) != 1) return;
  // Idle now: hand the pages a pass freed back to the system, off the caller's path.
  try {
    readers_.submit([this] {
      if (passesInFlight_.load() == 0) ::malloc_trim(0);
    });
  } catch (...) {
  }
}

OCRResultOf<std::vector<ComputeStage>> TesseractRecognizer::supportedComputeStageDevices() {
  // Tesseract computes on the processor only.
  const ComputeDevice cpu{ComputeDeviceKind::cpu, "CPU"};
  return std::vector<ComputeStage>{{"layout analysis", {cpu}}, {"line recognition", {cpu}}};
}

TesseractInstancePool* TesseractRecognizer::pool(const std::string& languages, bool dictionaries) {
  std::lock_guard lock(poolsMutex_);
  auto& slot = pools_[{languages, dictionaries}];
  if (!slot) {
    std::set<std::string> sets;
    for (const auto& [key, existing] : pools_) sets.insert(key.first);
    if (sets.size() > maxLanguageSets) {
      pools_.erase({languages, dictionaries});
      return nullptr;
    }
    slot = std::make_unique<TesseractInstancePool>(tessdata_, languages, dictionaries, poolSize_);
  }
  return slot.get();
}

std::optional<std::string> TesseractRecognizer::languagesProblem(std::string_view languages) {
  if (languages.empty()) return std::nullopt;
  const auto models = FocusedWindowOCRService::parseLanguages(languages);
  if (!models) return "\"" + std::string(languages.substr(0, 80)) + "\" names no language models";
  for (const std::string& model : *models) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(tessdata_ / (model + ".traineddata"), error)) {
      return "no Tesseract model for \"" + model + "\" in " + tessdata_.string() +
             " (Debian: tesseract-ocr-" + model + ")";
    }
  }
  std::lock_guard lock(poolsMutex_);
  std::set<std::string> sets{defaultLanguages_};
  for (const auto& [key, existing] : pools_) sets.insert(key.first);
  if (!sets.contains(std::string(languages)) && sets.size() >= maxLanguageSets) {
    return "this recogniser already reads " + std::to_string(maxLanguageSets) +
           " sets of languages";
  }
  return std::nullopt;
}

OCRResultOf<std::vector<RecognizedTextObservation>> TesseractRecognizer::perform(
    const TextRecognitionRequest& request, const RecognitionInput& input,
    const RecognitionControl& control) {
  if (!input.region.bitmap || input.region.width < 1 || input.region.height < 1) {
    return std::unexpected(errorCode(TesseractFailure::recognitionFailed));
  }
  ++passesInFlight_;
  struct PassEnd {
    TesseractRecognizer* recognizer;
    ~PassEnd() { recognizer->passEnded(); }
  } passEnd{this};
  try {
    TesseractInstancePool* found =
        pool(input.languages.empty() ? defaultLanguages_ : input.languages,
             request.usesLanguageCorrection);
    if (!found) return std::unexpected(errorCode(TesseractFailure::modelUnavailable));
    TesseractInstancePool& instances = *found;
    if (auto loaded = instances.load(); !loaded) return std::unexpected(loaded.error());

    auto image = prepareForRecognition(input.region, request.recognitionLevel, input.pixelsPerPoint,
                                       &readers_, poolSize_);
    if (!image) return std::unexpected(errorCode(TesseractFailure::recognitionFailed));
    const double width = pixGetWidth(image->pix.get());
    const double height = pixGetHeight(image->pix.get());

    auto lease = instances.borrow(poolSize_);
    auto lines = readPage(lease.instances(), *image, control, readers_);
    if (!lines) return std::unexpected(lines.error());

    std::vector<RecognizedTextObservation> observations;
    observations.reserve(lines->size());
    // Flip to a bottom-left origin, normalised to the region (and so to the prepared image).
    const auto normalised = [&](const PixelBox& box) {
      return NormalizedRect{box.left / width, 1 - box.bottom / height, box.width() / width,
                            box.height() / height};
    };
    for (ReadLine& line : *lines) {
      RecognizedTextObservation observation{normalised(line.box), {std::move(line.text)}, {}};
      observation.words.reserve(line.words.size());
      for (ReadWord& word : line.words) {
        observation.words.push_back({normalised(word.box), std::move(word.text), word.confidence});
      }
      observations.push_back(std::move(observation));
    }
    return observations;
  } catch (...) {
    return std::unexpected(errorCode(TesseractFailure::recognitionFailed));
  }
}

}  // namespace ostrel::ocr::tesseract
