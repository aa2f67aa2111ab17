/*
 * Has the helper process recognise an image and turns every outcome into a RecognitionReport. The
 * function made by ocrHelperImageRecognizer hands a blocking exchange to the executor and returns
 * a future straight away. On the worker, recognizeWithHelper builds the request header, runs the
 * exchange and maps either the reply or the protocol error to a report. Failures therefore travel
 * as a domain and code inside the report, including exceptions caught on the way.
 */
#include "HelperImageRecognizer.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "CaughtError.h"
#include "OCRVisionExecutor.h"
#include "OstrelOCRCore/HelperClient.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/HelperTimeLimits.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"

namespace OstrelOCRHelperSupport {

using namespace FocusedWindowOCRService;

namespace {
// The helper raises a small limit and answers "timeout" at the latest its grace after the
// limit. A little slack covers the transfer of the reply.
constexpr std::int64_t transferSlackMs = 500;

RecognitionReport failureReport(OCRErrorCode error) {
  return RecognitionReport{.context = std::nullopt,
                           .accurateAttempts = std::nullopt,
                           .errorDomain = std::move(error.domain),
                           .errorCode = error.code};
}
}  // namespace

// Raises the limit to the helper's smallest one before adding the grace and slack, so a tiny
// timeout still leaves the helper time to answer. The comparison subtracts from the maximum
// because adding first could overflow; a limit too close to it gives the maximum itself.
std::int64_t helperReplyWaitMs(std::int64_t timeoutMs) {
  constexpr std::int64_t extra = recognitionGraceMs + transferSlackMs;
  const std::int64_t limit = std::max(timeoutMs, smallestRecognitionTimeoutMs);
  return limit > std::numeric_limits<std::int64_t>::max() - extra
             ? std::numeric_limits<std::int64_t>::max()
             : limit + extra;
}

// The helper error kind, when set, decides the domain, with its enum value as the code; otherwise
// the errno goes out under the POSIX domain.
RecognitionReport reportFromProtocolError(const ProtocolError& error) {
  if (error.helperError) {
    return failureReport(
        {std::string(helperClientErrorDomain), static_cast<std::int64_t>(*error.helperError)});
  }
  return failureReport({std::string(posixErrorDomain), error.posixError});
}

RecognitionReport reportFromResponse(const Response& response) {
  if (!response.ok) {
    // A refusal names its reason in errorDomain ("timeout") or only in its error word.
    return failureReport({response.errorDomain.value_or(response.error.value_or("unknown")),
                          response.errorCode.value_or(0)});
  }
  RecognitionReport report;
  // The presence of text decides whether there is a context. Missing rectangles or words become
  // empty lists, and a reply without text still passes on its attempts and error fields.
  if (response.text) {
    report.context = FocusedWindowContext{
        *response.text, response.lineRects.value_or(std::vector<std::optional<NormalizedRect>>{}),
        response.recognizer,
        response.lineWords.value_or(std::vector<std::vector<RecognizedWord>>{})};
  }
  report.accurateAttempts = response.accurateAttempts;
  report.errorDomain = response.errorDomain;
  report.errorCode = response.errorCode;
  return report;
}

RequestHeader recognizeRequest(std::int64_t pngByteCount, double pointPixelScale,
                               std::int64_t timeoutMs, const HelperRecognitionOptions& options) {
  RequestHeader header{.v = protocolVersion,
                       .cmd = "recognize",
                       .timeoutMs = timeoutMs,
                       .pointPixelScale = pointPixelScale,
                       .pngByteCount = pngByteCount};
  // Left out unless asked for, so the request reads as before to any helper.
  if (!options.languages.empty()) header.languages = options.languages;
  if (options.words) header.words = true;
  return header;
}

// Blocks the calling thread until the reply, a failure or the end of the wait.
RecognitionReport recognizeWithHelper(const std::filesystem::path& socketPath,
                                      std::span<const std::uint8_t> png, double pointPixelScale,
                                      std::int64_t timeoutMs,
                                      const HelperRecognitionOptions& options) {
  const RequestHeader header =
      recognizeRequest(static_cast<std::int64_t>(png.size()), pointPixelScale, timeoutMs, options);
  // The standard lets the milliseconds count be narrower than 64 bits, so the wait is capped at
  // what the type can hold.
  const auto wait = std::chrono::milliseconds(std::min<std::int64_t>(
      helperReplyWaitMs(timeoutMs), std::chrono::milliseconds::max().count()));
  ProtocolResult<Response> response = exchange(socketPath, header, png, wait);
  if (!response) return reportFromProtocolError(response.error());
  return reportFromResponse(*response);
}

RemoteImageRecognizer ocrHelperImageRecognizer(ostrel::Channel channel,
                                               HelperRecognitionOptions options) {
  // Channel and options are captured by value, so the returned function does not depend on the
  // caller's variables.
  return [channel, options](std::vector<std::uint8_t> png, double pointPixelScale,
                            std::int64_t timeoutMs) -> std::future<RecognitionReport> {
    // Shared between the work and the catch below, which still has to answer the future if handing
    // over the work throws.
    auto promise = std::make_shared<std::promise<RecognitionReport>>();
    auto future = promise->get_future();
    // The image is moved into the work, which keeps the bytes alive while recognizeWithHelper
    // reads them through a span.
    auto work = [promise, channel, options, png = std::move(png), pointPixelScale, timeoutMs] {
      RecognitionReport report;
      try {
        report = recognizeWithHelper(socketURL(channel), png, pointPixelScale, timeoutMs, options);
      } catch (...) {
        // An exception becomes a report here, so the future receives a value and whoever waits on
        // it is not left hanging.
        report = failureReport(caughtError());
      }
      promise->set_value(std::move(report));
    };
    try {
      // A thread of its own, owned by the engine: the exchange blocks on the socket for up to
      // the helper's limit.
      visionExecutor().raceWork.execute(std::move(work));
    } catch (...) {
      promise->set_value(failureReport(caughtError()));
    }
    return future;
  };
}

}  // namespace OstrelOCRHelperSupport
