#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "RecognizerSeamTypes.h"
#include "TesseractInstancePool.h"
#include "TextRecognizer.h"
#include "ostrel/TaskQueue.h"

namespace ostrel::tesseract_backend {

// Tesseract 5 (LSTM) behind the recogniser seam. Both levels read with the same model; they
// differ in how the image is prepared. One pass lays the page out on one instance and reads
// the lines on as many pooled instances as are free.
class TesseractRecognizer final : public TextRecognizer {
 public:
  TesseractRecognizer(std::filesystem::path tessdata, int poolSize);
  OCRResultOf<std::vector<ComputeStage>> supportedComputeStageDevices() override;
  OCRResultOf<std::vector<RecognizedTextObservation>> perform(
      const TextRecognitionRequest& request, const RecognitionInput& input,
      const RecognitionControl& control) override;

 private:
  TesseractInstancePool& pool(bool dictionaries);
  void passEnded();

  const std::filesystem::path tessdata_;
  const int poolSize_;
  std::atomic<int> passesInFlight_{0};
  // Threads that read line pieces beside the thread running a pass; they live as long as the
  // recogniser, so a pass starts no thread of its own.
  ostrel::TaskQueue readers_;
  std::mutex poolsMutex_;
  std::unique_ptr<TesseractInstancePool> withDictionaries_;
  std::unique_ptr<TesseractInstancePool> withoutDictionaries_;
};

// The recogniser with the installed models and the pool size of the settings.
std::shared_ptr<TextRecognizer> makeTesseractRecognizer();

}  // namespace ostrel::tesseract_backend
