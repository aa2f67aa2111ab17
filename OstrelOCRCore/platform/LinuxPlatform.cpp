#include "OstrelOCRCore/LinuxPlatform.h"

#include "CacheCapacity.h"
#include "CairoDrawing.h"
#include "ImageTools.h"
#include "LinuxWindowSystem.h"
#include "PngCodec.h"
#include "SystemCacheCapacity.h"
#include "TesseractRecognizer.h"
#include "TextRecognizer.h"
#include "WindowSystem.h"

namespace FocusedWindowOCRService {

void installLinuxPlatform() {
  setImageTools({
      .decodePNG = image_backend::decodePNG,
      .encodePNG = image_backend::encodePNG,
      .cropAndScale = image_backend::cropAndScale,
      .drawTextImage = image_backend::drawTextImage,
      .strokeNormalizedRects = image_backend::strokeNormalizedRects,
  });
  setCacheCapacityProbe(system_backend::cacheCapacityGB);
  setPlatformTextRecognizerFactory(
      [] { return ostrel::tesseract_backend::makeTesseractRecognizer(); });
  setWindowSystemFactory(makeLinuxWindowSystem);
}

void installLinuxTextRecognizer(std::string defaultLanguages) {
  setTextRecognizer(
      ostrel::tesseract_backend::makeTesseractRecognizer(std::move(defaultLanguages)));
}

}  // namespace FocusedWindowOCRService
