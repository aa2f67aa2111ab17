#include "TesseractInstancePool.h"

#include <tesseract/baseapi.h>

#include <string>

#include "TesseractSettings.h"

namespace ostrel::tesseract_backend {

OCRErrorCode errorCode(TesseractFailure failure) {
  return {std::string(tesseractErrorDomain), static_cast<std::int64_t>(failure)};
}

void TessBaseAPIRelease::operator()(tesseract::TessBaseAPI* api) const {
  api->End();
  delete api;
}

TesseractInstancePool::TesseractInstancePool(std::filesystem::path tessdata, std::string languages,
                                             bool dictionaries, int size)
    : tessdata_(std::move(tessdata)),
      languages_(std::move(languages)),
      dictionaries_(dictionaries),
      size_(std::max(size, 1)) {}

TesseractInstancePool::~TesseractInstancePool() = default;

TesseractInstancePool::Lease::~Lease() {
  pool_->giveBack(instances_);
}

namespace {

TessBaseAPIPtr loadInstance(const std::filesystem::path& tessdata, const std::string& languages,
                            bool dictionaries) {
  limitOpenMPToCallingThread();
  TessBaseAPIPtr api(new tesseract::TessBaseAPI());
  // The word lists can only be chosen while loading.
  const std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
  const std::string flag = dictionaries ? "1" : "0";
  const std::vector<std::string> values{flag, flag};
  const std::string path = tessdata.string();
  if (api->Init(path.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                &values, false) != 0) {
    return nullptr;
  }
  // Set once, before any pass runs: some of these are shared by every instance.
  api->SetVariable("tessedit_do_invert", "1");
  api->SetVariable("debug_file", "/dev/null");

  return api;
}

}  // namespace

OCRResultOf<void> TesseractInstancePool::load() {
  std::lock_guard loading(loadMutex_);
  if (loaded_) return {};
  std::vector<TessBaseAPIPtr> instances;
  try {
    for (int i = 0; i < size_; ++i) {
      TessBaseAPIPtr api = loadInstance(tessdata_, languages_, dictionaries_);
      if (!api) return std::unexpected(errorCode(TesseractFailure::modelUnavailable));
      instances.push_back(std::move(api));
    }
  } catch (...) {
    return std::unexpected(errorCode(TesseractFailure::modelUnavailable));
  }
  {
    std::lock_guard lock(mutex_);
    for (auto& api : instances) free_.push_back(std::move(api));
  }
  available_.notify_all();
  loaded_ = true;
  return {};
}

TesseractInstancePool::Lease TesseractInstancePool::borrow(int most) {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [this] { return !free_.empty(); });
  std::vector<TessBaseAPIPtr> taken;
  while (!free_.empty() && static_cast<int>(taken.size()) < std::max(most, 1)) {
    taken.push_back(std::move(free_.back()));
    free_.pop_back();
  }
  return Lease(*this, std::move(taken));
}

void TesseractInstancePool::giveBack(std::vector<TessBaseAPIPtr>& instances) {
  if (instances.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& api : instances) {
      if (api) free_.push_back(std::move(api));
    }
  }
  instances.clear();
  available_.notify_all();
}

}  // namespace ostrel::tesseract_backend
