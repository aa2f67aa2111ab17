/*
 * Forwards the capacity question to an atomically stored function pointer, so installing and
 * asking may happen on different threads.
 */
#include "CacheCapacity.h"

#include <atomic>

namespace FocusedWindowOCRService {

namespace {
std::atomic<std::string (*)()> installedProbe{nullptr};
}  // namespace

void setCacheCapacityProbe(std::string (*probe)()) {
  installedProbe.store(probe);
}

std::string opportunisticCacheCapacityGB() {
  const auto probe = installedProbe.load();
  return probe ? probe() : "unknown";
}

}  // namespace FocusedWindowOCRService
