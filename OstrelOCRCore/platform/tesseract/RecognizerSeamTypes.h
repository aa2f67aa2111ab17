#pragma once

#include "OstrelOCRCore/Bitmap.h"
#include "OstrelOCRCore/OCRError.h"
#include "TextRecognizer.h"

// The Tesseract backend implements the engine's recogniser seam; its types are used here by
// their plain names.
namespace ostrel::ocr::tesseract {
using namespace FocusedWindowOCRService;
}  // namespace ostrel::ocr::tesseract
