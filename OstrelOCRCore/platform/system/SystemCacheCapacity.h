#pragma once

#include <string>

namespace ostrel::ocr::system {

// Free space of the volume holding the user's cache folder (statvfs), as the engine's
// CacheCapacity.h describes.
std::string cacheCapacityGB();

}  // namespace ostrel::ocr::system
