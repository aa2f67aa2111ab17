#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "RecognizerSeamTypes.h"
#include "TesseractInstancePool.h"
#include "TextRecognizer.h"
#include "ostrel/TaskQueue.h"

namespace ostrel::ocr::tesseract {

// Tesseract 5 (LSTM) behind the recogniser seam. Both levels read with the same models; they
// differ in how the image is prepared. One pass prepares the page (partly in strips on the
// reading threads), finds its text lines itself and reads each line on as many pooled
// instances as are free. Each set of languages has pools of its own; an input that names none
// reads in `defaultLanguages`.
class TesseractRecognizer final : public TextRecognizer {
 public:
  // Sets of languages one recogniser keeps pools for, the default included.
  static constexpr std::size_t maxLanguageSets = 4;

  TesseractRecognizer(std::filesystem::path tessdata, int poolSize,
                      std::string defaultLanguages = "eng");
  OCRResultOf<std::vector<ComputeStage>> supportedComputeStageDevices() override;
  OCRResultOf<std::vector<RecognizedTextObservation>> perform(
      const TextRecognitionRequest& request, const RecognitionInput& input,
      const RecognitionControl& control) override;
  std::optional<std::string> languagesProblem(std::string_view languages) override;

 private:
  // The pool for `languages`; nothing when that would be one set of languages too many.
  TesseractInstancePool* pool(const std::string& languages, bool dictionaries);
  void passEnded();

  const std::filesystem::path tessdata_;
  const int poolSize_;
  const std::string defaultLanguages_;
  std::atomic<int> passesInFlight_{0};
  // Threads that read line pieces beside the thread running a pass; they live as long as the
  // recogniser, so a pass starts no thread of its own.
  ostrel::TaskQueue readers_;
  std::mutex poolsMutex_;
  // By languages and dictionary setting; never removed while the recogniser lives.
  std::map<std::pair<std::string, bool>, std::unique_ptr<TesseractInstancePool>> pools_;
};

// The recogniser with the installed models and the pool size of the settings, reading in
// `defaultLanguages` ("deu+eng") where an input names none; empty for the installed models' own
// choice.
std::shared_ptr<TextRecognizer> makeTesseractRecognizer(std::string defaultLanguages = {});

}  // namespace ostrel::ocr::tesseract
