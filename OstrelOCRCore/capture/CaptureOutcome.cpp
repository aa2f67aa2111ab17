/*
 * Names each capture ending as text and offers the two blocking captures with their ending
 * returned beside the result instead of through an out-parameter. Each wrapper hands the pipeline
 * the address of a local outcome, which is filled before the call returns, so both halves of the
 * pair describe the same call.
 */
#include "CaptureOutcome.h"

#include "FocusedWindowPipeline.h"
#include "VirethCapture.h"

namespace FocusedWindowOCRService {

std::string_view toString(CaptureEnding ending) {
  switch (ending) {
    case CaptureEnding::captured: return "captured";
    case CaptureEnding::nonPositiveTimeout: return "nonPositiveTimeout";
    case CaptureEnding::noFrontmostApp: return "noFrontmostApp";
    case CaptureEnding::ownAppFrontmost: return "ownAppFrontmost";
    case CaptureEnding::screenCaptureDenied: return "screenCaptureDenied";
    case CaptureEnding::noSuchProcess: return "noSuchProcess";
    case CaptureEnding::noWindow: return "noWindow";
    case CaptureEnding::windowMinimized: return "windowMinimized";
    case CaptureEnding::windowNotOnScreen: return "windowNotOnScreen";
    case CaptureEnding::noCapturableWindow: return "noCapturableWindow";
    case CaptureEnding::noText: return "noText";
    case CaptureEnding::timedOut: return "timedOut";
    case CaptureEnding::cancelled: return "cancelled";
    case CaptureEnding::failed: return "failed";
  }
  // Reached only by a value that matches no enumerator, such as one cast from an integer. The
  // switch has no default label, so a compiler can warn when a new ending is left out.
  return "failed";
}

std::pair<std::optional<FocusedWindowContext>, CaptureOutcome> focusedWindowContextWithOutcome(
    std::int64_t timeoutMs, std::stop_token stop) {
  CaptureOutcome outcome;
  auto context = focusedWindowContext(timeoutMs, stop, &outcome);
  return {std::move(context), std::move(outcome)};
}

std::pair<std::optional<VirethWindowContextCapture>, CaptureOutcome> virethWindowContextWithOutcome(
    std::int32_t processID, const std::string& appName, std::int64_t ocrTimeoutMs,
    std::stop_token stop) {
  CaptureOutcome outcome;
  auto capture = virethWindowContext(processID, appName, ocrTimeoutMs, stop, &outcome);
  return {std::move(capture), std::move(outcome)};
}

}  // namespace FocusedWindowOCRService
