#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CaughtError.h"
#include "ImageCodec.h"
#include "OCRTimeoutRaceGate.h"
#include "OCRVisionExecutor.h"
#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "OstrelOCRCore/OCRLog.h"
#include "TextScan.h"
#include "WorkAdmission.h"
#include "WorkMemoryEstimate.h"

namespace FocusedWindowOCRService {

namespace {

RecognitionReport emptyReport() {
  return RecognitionReport{.accurateAttempts = 0};
}

RecognitionReport failureReport(const OCRErrorCode& error) {
  return RecognitionReport{.errorDomain = error.domain, .errorCode = error.code};
}

RecognitionReport reportOfFailure(const OCRErrorCode& error) {
  OCRLog::info(OCRLog::Category::tavik,
               "focused-window OCR encoded-image failed recognizer=none "
               "accurateAttempts=unknown errorDomain=" +
                   error.domain + " errorCode=" + std::to_string(error.code));
  return failureReport(error);
}

// Decodes and scans on the calling thread. The encoded bytes are let go as soon as the
// bitmap exists, so a request holds its image once, not twice, while it is recognised. The
// pixels keep their colour: on a dark page the recogniser reads letters in syntax colours by
// their brightest channel, which a grey decoding would have lost.
OCRResultOf<RecognitionReport> scanEncodedImage(std::vector<std::uint8_t>& bytes,
                                                double pointPixelScale,
                                                std::optional<Deadline> deadline,
                                                std::stop_token stop,
                                                const std::string& languages) {
  std::optional<Bitmap> bitmap = decodePNG(bytes, PixelFormat::argb32, stop);
  std::vector<std::uint8_t>().swap(bytes);
  if (!bitmap) {
    // A decoding that was stopped is the race's loss, not an image that does not decode.
    if (stop.stop_requested()) return std::unexpected(errorCode(OCRError::timedOut));
    return emptyReport();
  }
  // A scale below 1, or not a number, counts as 1.
  const double scale = pointPixelScale >= 1.0 ? pointPixelScale : 1.0;
  return recognizeSynchronously(*bitmap, scale, deadline, std::move(stop), languages).report();
}

// Recognises within the limit and hands the report to `deliver` exactly once. The request
// first waits for its share of the memory budget, within the same limit; then the decoding
// and the scan run as one job on the recognition workers, and the share goes back when that
// job has ended, whether or not anyone still waits for its answer. The limit is a timer
// entry; no thread waits for either. `deliver` must not throw.
void deliverEncodedImageReport(std::vector<std::uint8_t> bytes, double pointPixelScale,
                               std::int64_t timeoutMs, std::stop_token stop, std::string languages,
                               std::move_only_function<void(RecognitionReport)> deliver) {
  if (timeoutMs < 1 || bytes.empty()) {
    deliver(emptyReport());
    return;
  }
  const Deadline deadline = ostrel::bootDeadlineAfter(timeoutMs);
  const std::uint64_t estimate = estimatedWorkBytes(bytes, pointPixelScale);
  // One completion for both ways out: the admission's refusal and the race's outcome.
  auto finish = std::make_shared<std::move_only_function<void(OCRResultOf<RecognitionReport>)>>(
      [deliver = std::move(deliver)](OCRResultOf<RecognitionReport> outcome) mutable {
        RecognitionReport report;
        try {
          report = outcome ? std::move(*outcome) : reportOfFailure(outcome.error());
        } catch (...) {
          report = failureReport(caughtError());
        }
        deliver(std::move(report));
      });
  auto start = [bytes = std::move(bytes), pointPixelScale, deadline, stop, finish,
                languages =
                    std::move(languages)](WorkMemoryBudget::Reservation reservation) mutable {
    RaceServices services = engineRaceServices();
    services.work = &visionExecutor().recognitionWorkers;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - ostrel::BootClock::now());
    try {
      startWithTimeout<RecognitionReport>(
          std::max<std::int64_t>(left.count(), 1),
          [bytes = std::move(bytes), pointPixelScale, deadline, languages = std::move(languages),
           reservation = std::move(reservation)](std::stop_token workStop) mutable {
            return scanEncodedImage(bytes, pointPixelScale, deadline, std::move(workStop),
                                    languages);
          },
          [finish](OCRResultOf<RecognitionReport> outcome) { (*finish)(std::move(outcome)); }, stop,
          services);
    } catch (...) {
      (*finish)(std::unexpected(caughtError()));
    }
  };
  admitWithin(workMemoryBudget(), estimate, deadline, stop, visionExecutor().timers,
              std::move(start),
              [finish](OCRErrorCode error) { (*finish)(std::unexpected(std::move(error))); });
}

template <class T>
void setValue(std::promise<T>& promise, T value) {
  try {
    promise.set_value(std::move(value));
  } catch (...) {
    // Only an already satisfied promise throws here, and each is set once.
  }
}

// A future that always receives `project` of the report, whatever fails on the way.
template <class T, class Project>
std::future<T> projectedReport(std::vector<std::uint8_t> bytes, double pointPixelScale,
                               std::int64_t timeoutMs, std::stop_token stop, Project project,
                               std::string languages = {}) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  try {
    deliverEncodedImageReport(std::move(bytes), pointPixelScale, timeoutMs, std::move(stop),
                              std::move(languages), [promise, project](RecognitionReport report) {
                                setValue(*promise, project(std::move(report)));
                              });
  } catch (...) {
    setValue(*promise, project(reportOfFailure(caughtError())));
  }
  return future;
}

}  // namespace

std::future<RecognitionReport> recognizeEncodedImageReport(std::vector<std::uint8_t> bytes,
                                                           double pointPixelScale,
                                                           std::int64_t timeoutMs,
                                                           std::stop_token stop,
                                                           std::string languages) {
  return projectedReport<RecognitionReport>(
      std::move(bytes), pointPixelScale, timeoutMs, std::move(stop),
      [](RecognitionReport report) { return report; }, std::move(languages));
}

std::future<std::optional<FocusedWindowContext>> recognizeEncodedImageContext(
    std::vector<std::uint8_t> bytes, double pointPixelScale, std::int64_t timeoutMs,
    std::stop_token stop) {
  return projectedReport<std::optional<FocusedWindowContext>>(
      std::move(bytes), pointPixelScale, timeoutMs, std::move(stop),
      [](RecognitionReport report) { return std::move(report.context); });
}

std::future<std::optional<std::string>> recognizeEncodedImage(std::vector<std::uint8_t> bytes,
                                                              double pointPixelScale,
                                                              std::int64_t timeoutMs,
                                                              std::stop_token stop) {
  return projectedReport<std::optional<std::string>>(
      std::move(bytes), pointPixelScale, timeoutMs, std::move(stop),
      [](RecognitionReport report) -> std::optional<std::string> {
        if (!report.context) return std::nullopt;
        return std::move(report.context->text);
      });
}

}  // namespace FocusedWindowOCRService
