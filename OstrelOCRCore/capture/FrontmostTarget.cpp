#include "FrontmostTarget.h"

#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OCRLog.h"

namespace FocusedWindowOCRService {

std::optional<Target> resolveFrontmostTarget(const WindowSystemBudget& budget,
                                             CaptureOutcome* outcome) {
  return resolveFrontmostTarget(*windowSystem(), runningApplicationIdentifier(), budget, outcome);
}

std::optional<Target> resolveFrontmostTarget(WindowSystem& system, const std::string& ownIdentifier,
                                             const WindowSystemBudget& budget,
                                             CaptureOutcome* outcome) {
  std::optional<RunningApplication> application = system.frontmostApplication(budget);
  if (!application) {
    // Without a reachable display nothing can have the focus; a caller that reports the
    // ending learns which of the two it was.
    if (outcome) {
      outcome->ending = system.preflightScreenCaptureAccess(budget)
                            ? CaptureEnding::noFrontmostApp
                            : CaptureEnding::screenCaptureDenied;
      if (outcome->ending == CaptureEnding::screenCaptureDenied) {
        outcome->refusal = system.screenAccessRefusal(budget);
      }
    }
    OCRLog::debug(OCRLog::Category::tavik, "focused-window OCR skipped - no frontmost app");
    return std::nullopt;
  }
  // An empty identifier is no identifier: the check applies only when both sides have one.
  const bool frontmostIsSelf = application->bundleIdentifier &&
                               !application->bundleIdentifier->empty() && !ownIdentifier.empty() &&
                               *application->bundleIdentifier == ownIdentifier;
  if (frontmostIsSelf) {
    if (outcome) outcome->ending = CaptureEnding::ownAppFrontmost;
    OCRLog::debug(OCRLog::Category::tavik, "focused-window OCR skipped - Ostrel is frontmost");
    return std::nullopt;
  }
  std::string name = application->localizedName.value_or("");
  return Target{application->processID, name.empty() ? "unknown" : name};
}

}  // namespace FocusedWindowOCRService
