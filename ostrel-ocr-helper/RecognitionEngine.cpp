/*
 * Fills the engine's table of callables with thin forwards to the functions of
 * FocusedWindowOCRService, so the request code can work against the table alone. Building the
 * table also sets the service's work memory budget, before a recognition can be started through
 * it.
 */
#include "RecognitionEngine.h"

#include "HelperSettings.h"
#include "OstrelOCRCore/FocusedWindowOCRService.h"

RecognitionEngine focusedWindowOCREngine() {
  namespace service = FocusedWindowOCRService;
  // The helper's requests share the memory its settings allow.
  service::setWorkMemoryBudget(OCRHelperSettings::workMemoryBytes());
  // The lambdas capture nothing, so the table stays usable after this function returns.
  return {
      .startPrewarming = [] { service::startPrewarming(); },
      .isVisionReady = [] { return service::isVisionReady(); },
      .recognitionState = [] { return service::recognitionState(); },
      .recognitionErrorDomain = [] { return service::recognitionErrorDomain(); },
      .recognitionErrorCode = [] { return service::recognitionErrorCode(); },
      .recognizeEncodedImageReport =
          [](std::vector<std::uint8_t> png, double scale, std::int64_t timeoutMs,
             std::string languages) {
            return service::recognizeEncodedImageReport(std::move(png), scale, timeoutMs, {},
                                                        std::move(languages));
          },
      .languagesProblem =
          [](std::string_view languages) {
            return service::recognitionLanguagesProblem(languages);
          },
  };
}
