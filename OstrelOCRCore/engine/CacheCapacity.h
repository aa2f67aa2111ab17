#pragma once

#include <string>

namespace FocusedWindowOCRService {

// Free space of the volume holding the user's cache folder, in decimal gigabytes with one
// decimal ("12.3"); "unknown" when it cannot be read or no probe was installed.
std::string opportunisticCacheCapacityGB();

// How the platform reads that free space, handed in by the program's start-up.
void setCacheCapacityProbe(std::string (*probe)());

}  // namespace FocusedWindowOCRService
