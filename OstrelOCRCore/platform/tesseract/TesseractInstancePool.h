#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OstrelOCRCore/OCRError.h"
#include "RecognizerSeamTypes.h"
#include "TextRecognizer.h"

namespace tesseract {
class TessBaseAPI;
}

namespace ostrel::tesseract_backend {

// Tesseract's own error domain and its codes.
inline constexpr std::string_view tesseractErrorDomain = "Tesseract";
enum class TesseractFailure : std::int64_t {
  modelUnavailable = 1,   // the model could not be loaded
  recognitionFailed = 2,  // the image could not be set or read
};
OCRErrorCode errorCode(TesseractFailure failure);

struct TessBaseAPIRelease {
  void operator()(tesseract::TessBaseAPI* api) const;
};
using TessBaseAPIPtr = std::unique_ptr<tesseract::TessBaseAPI, TessBaseAPIRelease>;

// Instances of one set of models ("deu+eng") and dictionary setting. Each costs about 30 MB
// per model and 150-200 ms to load, so they are loaded once, on first use, and lent out to
// passes afterwards.
class TesseractInstancePool {
 public:
  TesseractInstancePool(std::filesystem::path tessdata, std::string languages, bool dictionaries,
                        int size);
  ~TesseractInstancePool();

  // Instances lent to one pass and given back when it ends.
  class Lease {
   public:
    Lease(TesseractInstancePool& pool, std::vector<TessBaseAPIPtr> instances)
        : pool_(&pool), instances_(std::move(instances)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    std::vector<TessBaseAPIPtr>& instances() { return instances_; }

   private:
    TesseractInstancePool* pool_;
    std::vector<TessBaseAPIPtr> instances_;
  };

  // Loads every instance on first call, one after another; a model that cannot be loaded is
  // reported on this call and tried again on the next.
  OCRResultOf<void> load();
  // Waits for at least one free instance, then takes up to `most` of the free ones.
  Lease borrow(int most);

 private:
  void giveBack(std::vector<TessBaseAPIPtr>& instances);

  const std::filesystem::path tessdata_;
  const std::string languages_;
  const bool dictionaries_;
  const int size_;
  std::mutex loadMutex_;
  bool loaded_ = false;  // guarded by loadMutex_
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<TessBaseAPIPtr> free_;  // guarded by mutex_
};

}  // namespace ostrel::tesseract_backend
