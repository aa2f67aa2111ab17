/*
 * Answers one decoded request according to its command word. Status commands report the engine's
 * condition, while a recognize request is checked, handed to the engine as a future and waited
 * for. The checks for an image and for readable languages come first, so a refused request starts
 * no recognition. What comes back is turned into a reply along one of two paths: a timeout when
 * there is no report, otherwise an ok reply that carries the report's diagnostics even when no
 * text was found.
 */
#include "RequestDispatch.h"

#include <chrono>
#include <future>
#include <limits>
#include <string>

#include "OCRTextCollector.h"
#include "OstrelOCRCore/HelperTimeLimits.h"
#include "OstrelOCRCore/OCRLog.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"

using namespace OstrelOCRHelperSupport;
using FocusedWindowOCRService::RecognitionReport;

namespace {

constexpr double defaultPointPixelScale = 2.0;

std::string stateText(const RecognitionEngine& engine) {
  return std::string(toString(engine.recognitionState()));
}

void logHelper(const std::string& message) {
  OCRLog::info(OCRLog::Category::helper, message);
}

// Waits for the engine's report for `milliseconds` on the monotonic clock; a limit whose end
// cannot be represented waits without one.
std::optional<RecognitionReport> awaitReport(std::future<RecognitionReport>& report,
                                             std::int64_t milliseconds) {
  using Clock = std::chrono::steady_clock;
  const auto now = Clock::now();
  // Adding a huge limit to the current time would overflow the clock's count. The headroom is what
  // remains up to the clock's last instant, measured from the same `now` that the deadline is
  // built on.
  const auto headroom =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now).count();
  if (milliseconds >= headroom) {
    report.wait();
  } else if (report.wait_until(now + std::chrono::milliseconds(milliseconds)) !=
             std::future_status::ready) {
    // Only the waiting ends here; nothing tells the engine to stop.
    return std::nullopt;
  }
  // Rethrows an exception stored in the future; process() catches it.
  return report.get();
}

}  // namespace

namespace OCRHelperRequestDispatch {

Response process(const RecognitionEngine& engine, const RequestHeader& header,
                 std::optional<std::vector<std::uint8_t>> png) {
  // Here `ok` means that the command was understood, not that the engine is usable: readiness,
  // state and the engine's last error travel in their own fields.
  const auto statusReply = [&engine] {
    Response response{.v = protocolVersion, .ok = true};
    response.errorDomain = engine.recognitionErrorDomain();
    response.errorCode = engine.recognitionErrorCode();
    response.ready = engine.isVisionReady();
    response.state = engine.recognitionState();
    return response;
  };

  if (header.cmd == "ping" || header.cmd == "ready") return statusReply();
  if (header.cmd == "prewarm") {
    // The status is read after the start, so the reply can already reflect it.
    engine.startPrewarming();
    return statusReply();
  }
  if (header.cmd != "recognize")
    return Response{.v = protocolVersion, .ok = false, .error = "unknown_cmd"};

  // An image that is present but empty is refused just like an absent one.
  if (!png || png->empty())
    return Response{.v = protocolVersion, .ok = false, .error = "missing_png"};
  const std::string languages = header.languages.value_or("");
  // An empty string asks for the default models and needs no check. An engine may leave
  // `languagesProblem` unset; calling an empty std::function would throw, so the languages then go
  // to the engine unchecked.
  if (!languages.empty() && engine.languagesProblem) {
    if (auto problem = engine.languagesProblem(languages)) {
      logHelper("ocr helper refused languages reason=language_unavailable");
      return Response{.v = protocolVersion, .ok = false, .error = "language_unavailable"};
    }
  }
  // A requested limit that is too small, zero or negative is raised to the smallest one; only an
  // absent limit takes the default.
  const std::int64_t limit = header.timeoutMs
                                 ? std::max(*header.timeoutMs, smallestRecognitionTimeoutMs)
                                 : defaultRecognitionTimeoutMs;
  const double scale = header.pointPixelScale.value_or(defaultPointPixelScale);

  // A default-constructed future is not valid(), which is how a failed start is recognized below.
  std::future<RecognitionReport> pending;
  try {
    pending = engine.recognizeEncodedImageReport(std::move(*png), scale, limit, languages);
  } catch (...) {
    // An engine that cannot start the work answers like one that never finishes it.
  }
  // Compares by subtraction because the sum itself could overflow. A limit equal to the int64
  // maximum leaves no room for the grace, so the wait is clamped to that maximum.
  const std::int64_t wait = limit > std::numeric_limits<std::int64_t>::max() - recognitionGraceMs
                                ? std::numeric_limits<std::int64_t>::max()
                                : limit + recognitionGraceMs;
  std::optional<RecognitionReport> report;
  if (pending.valid()) {
    try {
      report = awaitReport(pending, wait);
    } catch (...) {
      // An exception from the future counts as a report that arrived, so it is not answered as a
      // timeout.
      report = RecognitionReport{};
    }
  }

  // Reached when the wait ran out and also when the engine could not start the work.
  if (!report) {
    logHelper("ocr helper recognition failed recognizer=none state=" + stateText(engine) +
              " accurateAttempts=unknown errorDomain=timeout errorCode=0");
    Response response{.v = protocolVersion, .ok = false, .errorDomain = "timeout", .errorCode = 0};
    response.ready = engine.isVisionReady();
    response.state = engine.recognitionState();
    response.error = "timeout";
    return response;
  }

  // The words "unknown" and "none" and the code 0 fill gaps in the log line only; the reply copies
  // the report's optional values as they are.
  const std::string attempts =
      report->accurateAttempts ? std::to_string(*report->accurateAttempts) : "unknown";
  const std::string domain = report->errorDomain.value_or("none");
  const std::string code = std::to_string(report->errorCode.value_or(0));
  const std::string diagnostics =
      " accurateAttempts=" + attempts + " errorDomain=" + domain + " errorCode=" + code;

  Response response{.v = protocolVersion, .ok = true};
  if (report->context && !report->context->text.empty()) {
    const auto& context = *report->context;
    std::int64_t located = 0;
    // Counts the lines that have a rectangle: three lines of which one has none give
    // spatialLines=2.
    for (const auto& rect : context.lineRects) located += rect.has_value();
    const std::string recognizer =
        context.recognizer ? std::string(toString(*context.recognizer)) : "unknown";
    // The log gets the number of characters, not the recognized text.
    logHelper("ocr helper recognized chars=" +
              std::to_string(FocusedWindowOCRService::graphemeCount(context.text)) +
              " spatialLines=" + std::to_string(located) + " recognizer=" + recognizer +
              " state=" + stateText(engine) + diagnostics);
    response.text = context.text;
    response.lineRects = context.lineRects;
    response.recognizer = context.recognizer;
    // Only for a client that asked: the written replies stay as they are.
    if (header.words.value_or(false)) {
      response.lineWords = context.lineWords;
      // Keeps one word entry for each line rectangle, so a client can pair them by index: with
      // three rectangles, two entries grow to three and four are cut to three.
      response.lineWords->resize(context.lineRects.size());
    }
  } else {
    logHelper("ocr helper recognized chars=0 spatialLines=0 recognizer=none state=" +
              stateText(engine) + diagnostics);
  }
  response.accurateAttempts = report->accurateAttempts;
  response.errorDomain = report->errorDomain;
  response.errorCode = report->errorCode;
  response.ready = engine.isVisionReady();
  response.state = engine.recognitionState();
  return response;
}

}  // namespace OCRHelperRequestDispatch
