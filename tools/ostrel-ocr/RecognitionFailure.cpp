/*
 * Translates the error domain and code of a recognition report into the message, error word and
 * exit status a user gets. `recognitionFailure` picks the case and leans on the two other
 * functions, which also serve callers that find the same problems themselves.
 */
#include "RecognitionFailure.h"

#include "HelperStart.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OCRError.h"

using namespace FocusedWindowOCRService;

Failure helperUnavailable(ostrel::Channel channel, const std::string& why) {
  const std::string name(toString(channel));
  return Failure{exitUnavailable, "helper_unavailable",
                 "the OCR helper for channel " + name + " is not answering (" + why +
                     "); start it with: " + helperStartCommand(channel) +
                     " (or use --local to recognise in this process)"};
}

Failure languagesUnavailable(const std::string& languages, const std::string& why) {
  return Failure{exitConfig, "language_unavailable", "cannot read in " + languages + ": " + why};
}

std::optional<Failure> recognitionFailure(const std::optional<std::string>& errorDomain,
                                          const std::optional<std::int64_t>& errorCode,
                                          const Options& options) {
  if (!errorDomain) return std::nullopt;
  const std::int64_t code = errorCode.value_or(0);
  // Put into most messages, so the raw error stays visible beside the explanation; a missing code
  // shows as 0.
  const std::string fields = "errorDomain=" + *errorDomain + " errorCode=" + std::to_string(code);
  Failure failure{exitFailed, "recognition_failed", "recognition failed (" + fields + ")",
                  errorDomain, code};
  if (*errorDomain == OstrelOCRHelperSupport::helperClientErrorDomain ||
      *errorDomain == OstrelOCRHelperSupport::posixErrorDomain) {
    failure = helperUnavailable(options.channel, fields);
  } else if (*errorDomain == "language_unavailable") {
    // The helper's refusal of a request's languages; its error word travels as the domain.
    failure = languagesUnavailable(
        options.languages.value_or("the languages asked for"),
        "the OCR helper has no Tesseract model for one of them (Debian packages "
        "tesseract-ocr-LANG; restart the helper after installing)");
    // Returns before the domain and code are attached: here the domain is only the error word in
    // transit.
    return failure;
  } else if (*errorDomain == "timeout" || (*errorDomain == ocrErrorDomain &&
                                           code == static_cast<std::int64_t>(OCRError::timedOut))) {
    failure.exitStatus = exitTimedOut;
    failure.error = "timeout";
    failure.message =
        "no text within the time limit of " + std::to_string(options.timeoutMs) + " ms";
  } else if (*errorDomain == ocrErrorDomain) {
    failure.exitStatus = exitTimedOut;
    failure.error = "poisoned";
    failure.message = "the recogniser is poisoned (" + fields + ")";
  }
  // Set again because `helperUnavailable` replaced the whole failure, including the fields given
  // at its construction.
  failure.errorDomain = errorDomain;
  failure.errorCode = code;
  return failure;
}
