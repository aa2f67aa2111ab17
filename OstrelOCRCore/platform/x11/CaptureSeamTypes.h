#pragma once

#include "OstrelOCRCore/Bitmap.h"
#include "WindowSystem.h"

// The X11 backend implements the capture layer's window-system seam; its types are used here
// by their plain names.
namespace ostrel::ocr::x11 {
using namespace FocusedWindowOCRService;
}  // namespace ostrel::ocr::x11
