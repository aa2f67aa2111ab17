#pragma once

#include <string>

namespace FocusedWindowOCRService::system_backend {

// Free space of the volume holding the user's cache folder (statvfs), as the engine's
// CacheCapacity.h describes.
std::string cacheCapacityGB();

}  // namespace FocusedWindowOCRService::system_backend
