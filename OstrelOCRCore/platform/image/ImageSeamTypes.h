#pragma once

#include "OstrelOCRCore/Bitmap.h"
#include "OstrelOCRCore/RecognitionRecords.h"

// The image backend implements the engine's image tools; their types are used here by their
// plain names.
namespace ostrel::ocr::image {
using namespace FocusedWindowOCRService;
}  // namespace ostrel::ocr::image
