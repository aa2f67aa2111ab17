#pragma once

#include <string>

namespace FocusedWindowOCRService {

// Free space of the volume holding the user's cache folder, in decimal gigabytes with one
// decimal ("12.3"); "unknown" when it cannot be read.
std::string opportunisticCacheCapacityGB();

}  // namespace FocusedWindowOCRService
