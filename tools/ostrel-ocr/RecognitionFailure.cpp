#include "RecognitionFailure.h"

#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OCRError.h"

using namespace FocusedWindowOCRService;

Failure helperUnavailable(ostrel::Channel channel, const std::string& why) {
  const std::string name(toString(channel));
  return Failure{exitUnavailable, "helper_unavailable",
                 "the OCR helper for channel " + name + " is not answering (" + why +
                     "); start it with: OstrelOCRHelper --channel " + name +
                     " (or use --local to recognise in this process)"};
}

std::optional<Failure> recognitionFailure(const std::optional<std::string>& errorDomain,
                                          const std::optional<std::int64_t>& errorCode,
                                          ostrel::Channel channel, std::int64_t timeoutMs) {
  if (!errorDomain) return std::nullopt;
  const std::int64_t code = errorCode.value_or(0);
  const std::string fields = "errorDomain=" + *errorDomain + " errorCode=" + std::to_string(code);
  Failure failure{exitFailed, "recognition_failed", "recognition failed (" + fields + ")",
                  errorDomain, code};
  if (*errorDomain == helperClientErrorDomain || *errorDomain == posixErrorDomain) {
    failure = helperUnavailable(channel, fields);
  } else if (*errorDomain == "timeout" || (*errorDomain == ocrErrorDomain &&
                                           code == static_cast<std::int64_t>(OCRError::timedOut))) {
    failure.exitStatus = exitTimedOut;
    failure.error = "timeout";
    failure.message = "no text within the time limit of " + std::to_string(timeoutMs) + " ms";
  } else if (*errorDomain == ocrErrorDomain) {
    failure.exitStatus = exitTimedOut;
    failure.error = "poisoned";
    failure.message = "the recogniser is poisoned (" + fields + ")";
  }
  failure.errorDomain = errorDomain;
  failure.errorCode = code;
  return failure;
}
