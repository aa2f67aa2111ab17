/*
 * Fills the engine's hooks with the Linux implementations. Image tools and the capacity probe go
 * in as plain functions, the recogniser and window system as factories, so nothing heavy is built
 * here.
 */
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

namespace ostrel::ocr {

using namespace FocusedWindowOCRService;

void installLinuxPlatform() {
  setImageTools({
      .decodePNG = image::decodePNG,
      .encodePNG = image::encodePNG,
      .cropAndScale = image::cropAndScale,
      .drawTextImage = image::drawTextImage,
      .strokeNormalizedRects = image::strokeNormalizedRects,
  });
  setCacheCapacityProbe(system::cacheCapacityGB);
  // The lambda makes the call without languages; the function below passes them to the same maker.
  setPlatformTextRecognizerFactory(
      [] { return ostrel::ocr::tesseract::makeTesseractRecognizer(); });
  setWindowSystemFactory(makeLinuxWindowSystem);
}

void installLinuxTextRecognizer(std::string defaultLanguages) {
  // Unlike the factory above, this builds the recogniser at once, during the call.
  setTextRecognizer(ostrel::ocr::tesseract::makeTesseractRecognizer(std::move(defaultLanguages)));
}

}  // namespace ostrel::ocr
