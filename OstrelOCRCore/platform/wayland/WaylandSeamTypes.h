#pragma once

#include "OstrelOCRCore/Bitmap.h"
#include "WindowSystem.h"
#include "WindowSystemBudget.h"

// The Wayland backend implements the capture layer's window-system seam; its types are used
// here by their plain names.
namespace ostrel::ocr::wayland {
using namespace FocusedWindowOCRService;
}  // namespace ostrel::ocr::wayland
