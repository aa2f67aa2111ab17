#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "OstrelOCRCore/OCRError.h"
#include "RecognizerSeamTypes.h"
#include "TextRecognizer.h"

namespace tesseract {
class TessBaseAPI;
}

namespace ostrel::ocr::tesseract {

// Tesseract's own error domain and its codes.
inline constexpr std::string_view tesseractErrorDomain = "Tesseract";
enum class TesseractFailure : std::int64_t {
  modelUnavailable = 1,   // the model could not be loaded
  recognitionFailed = 2,  // the image could not be set or read
};
OCRErrorCode errorCode(TesseractFailure failure);

struct TessBaseAPIRelease {
  void operator()(::tesseract::TessBaseAPI* api) const;
};
using TessBaseAPIPtr = std::unique_ptr<::tesseract::TessBaseAPI, TessBaseAPIRelease>;

// Instances of one set of models ("deu+eng") and dictionary setting. Each costs about 10 MB
// per model and 150-200 ms to load, so they are loaded once, on first use, and lent out to
// passes afterwards. An instance keeps what it grew to for the largest line it read; once no
// pass has held any instance for `idleRefresh`, the pool's own thread loads the used ones
// afresh, one at a time, so an idle helper gives that memory back.
class TesseractInstancePool {
 public:
  TesseractInstancePool(std::filesystem::path tessdata, std::string languages, bool dictionaries,
                        int size, std::chrono::milliseconds idleRefresh = std::chrono::seconds(10));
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
  // Loads afresh, one after another, the instances that have read something since they were
  // loaded, as long as no pass holds any instance; a new one takes the place of an old one only
  // once it is loaded. Returns how many were replaced.
  int refreshIdleInstances();

 private:
  void giveBack(std::vector<TessBaseAPIPtr>& instances);
  void refreshWhenIdle(std::stop_token stop);

  const std::filesystem::path tessdata_;
  const std::string languages_;
  const bool dictionaries_;
  const int size_;
  const std::chrono::milliseconds idleRefresh_;
  std::mutex loadMutex_;
  bool loaded_ = false;  // guarded by loadMutex_
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<TessBaseAPIPtr> free_;             // guarded by mutex_
  std::vector<::tesseract::TessBaseAPI*> used_;  // free or lent, read something; by mutex_
  int lent_ = 0;                                 // guarded by mutex_
  std::jthread refresher_;                       // last: stopped and joined before the rest goes
};

}  // namespace ostrel::ocr::tesseract
