/*
 * Keeps a fixed number of loaded Tesseract instances and lends them out under one mutex and one
 * condition variable. load() fills free_, borrow() moves instances from there into a Lease and
 * counts them in lent_, and the Lease's destructor hands them back through giveBack(), which also
 * notes them in used_. A background thread watches used_ and lent_ and swaps used instances for
 * new ones after a quiet spell. load() has to succeed once before borrow() can return.
 */
#include "TesseractInstancePool.h"

#include <malloc.h>
#include <sys/resource.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "TesseractSettings.h"

namespace ostrel::ocr::tesseract {

OCRErrorCode errorCode(TesseractFailure failure) {
  return {std::string(tesseractErrorDomain), static_cast<std::int64_t>(failure)};
}

void TessBaseAPIRelease::operator()(::tesseract::TessBaseAPI* api) const {
  api->End();
  delete api;
}

// The thread starts from the last initializer, when the mutex, lists and counters it reads already
// exist. A size of 0 or less becomes 1, since borrow() needs at least one instance to hand out.
TesseractInstancePool::TesseractInstancePool(std::filesystem::path tessdata, std::string languages,
                                             bool dictionaries, int size,
                                             std::chrono::milliseconds idleRefresh)
    : tessdata_(std::move(tessdata)),
      languages_(std::move(languages)),
      dictionaries_(dictionaries),
      size_(std::max(size, 1)),
      idleRefresh_(idleRefresh),
      refresher_([this](std::stop_token stop) { refreshWhenIdle(std::move(stop)); }) {}

TesseractInstancePool::~TesseractInstancePool() {
  // The stop request also wakes the thread from either of its waits, so the join does not sit out
  // the idle delay.
  refresher_.request_stop();
  if (refresher_.joinable()) refresher_.join();
}

TesseractInstancePool::Lease::~Lease() {
  pool_->giveBack(instances_);
}

namespace {

TessBaseAPIPtr loadInstance(const std::filesystem::path& tessdata, const std::string& languages,
                            bool dictionaries) {
  limitOpenMPToCallingThread();
  TessBaseAPIPtr api(new ::tesseract::TessBaseAPI());
  // The word lists can only be chosen while loading.
  const std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
  const std::string flag = dictionaries ? "1" : "0";
  const std::vector<std::string> values{flag, flag};
  const std::string path = tessdata.string();
  if (api->Init(path.c_str(), languages.c_str(), ::tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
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
  // Filled aside so that loading is all or nothing: if the third of four fails, the first two are
  // released here and free_ stays untouched.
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
    // mutex_ is held only to publish the instances; loadMutex_ covers the slow loading, so a
    // second caller waits there and then finds loaded_ set.
    std::lock_guard lock(mutex_);
    for (auto& api : instances) free_.push_back(std::move(api));
  }
  changed_.notify_all();
  loaded_ = true;
  return {};
}

TesseractInstancePool::Lease TesseractInstancePool::borrow(int most) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty(); });
  std::vector<TessBaseAPIPtr> taken;
  // Takes what is free now and does not wait for more: with three free and `most` at 2 it takes
  // two, with one free it takes one. A `most` below 1 counts as 1.
  while (!free_.empty() && static_cast<int>(taken.size()) < std::max(most, 1)) {
    taken.push_back(std::move(free_.back()));
    free_.pop_back();
  }
  lent_ += static_cast<int>(taken.size());
  lock.unlock();
  changed_.notify_all();  // a refresh waiting for the pool to stay idle starts its wait again
  return Lease(*this, std::move(taken));
}

void TesseractInstancePool::giveBack(std::vector<TessBaseAPIPtr>& instances) {
  // A Lease that was moved from holds an empty vector, so its destructor ends here and nothing is
  // counted back twice.
  if (instances.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& api : instances) {
      if (!api) continue;
      // Having been lent is what marks an instance as used; the search keeps it listed once
      // however often it goes out.
      if (std::find(used_.begin(), used_.end(), api.get()) == used_.end()) {
        used_.push_back(api.get());
      }
      free_.push_back(std::move(api));
    }
    lent_ -= static_cast<int>(instances.size());
  }
  instances.clear();
  changed_.notify_all();
}

int TesseractInstancePool::refreshIdleInstances() {
  int refreshed = 0;
  for (;;) {
    ::tesseract::TessBaseAPI* old = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (lent_ > 0) break;
      for (::tesseract::TessBaseAPI* api : used_) {
        const auto at = std::find_if(free_.begin(), free_.end(), [api](const TessBaseAPIPtr& free) {
          return free.get() == api;
        });
        if (at != free_.end()) {
          old = api;
          break;
        }
      }
      if (!old) break;
    }
    // Loaded outside the lock: a pass that starts meanwhile takes the other instances.
    TessBaseAPIPtr fresh;
    try {
      fresh = loadInstance(tessdata_, languages_, dictionaries_);
    } catch (...) {
    }
    if (!fresh) break;  // the model went away: the old instances stay
    // Declared outside the locked block so that the old instance is shut down after mutex_ is
    // released.
    TessBaseAPIPtr retired;
    {
      std::lock_guard lock(mutex_);
      // Unlisted even if it turns out to be lent; giveBack() lists it again on return.
      std::erase(used_, old);
      const auto at = std::find_if(free_.begin(), free_.end(),
                                   [old](const TessBaseAPIPtr& free) { return free.get() == old; });
      if (at == free_.end()) break;  // lent out meanwhile: the fresh one is dropped
      retired = std::move(*at);
      *at = std::move(fresh);
    }
    ++refreshed;
  }
  // Asks the C library to hand freed heap pages back to the system, which it may otherwise keep
  // for the process.
  if (refreshed > 0) ::malloc_trim(0);
  return refreshed;
}

void TesseractInstancePool::refreshWhenIdle(std::stop_token stop) {
  // Reloading is background work: it yields to anything else the process does.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    changed_.wait(lock, stop, [this] { return !used_.empty() && lent_ == 0; });
    if (stop.stop_requested()) return;
    // Idle for the whole delay: no pass took an instance meanwhile.
    const bool busyAgain =
        changed_.wait_for(lock, stop, idleRefresh_, [this] { return lent_ > 0; });
    if (busyAgain || stop.stop_requested()) continue;
    // refreshIdleInstances() locks mutex_ itself, so it must be free here. If a reload fails,
    // used_ stays filled and the loop tries again after another delay.
    lock.unlock();
    refreshIdleInstances();
    lock.lock();
  }
}

}  // namespace ostrel::ocr::tesseract
