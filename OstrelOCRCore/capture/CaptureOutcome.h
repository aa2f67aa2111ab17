#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OCRError.h"
#include "WindowSystem.h"

namespace FocusedWindowOCRService {

// How one focused-window or window capture ended. The pipelines log every ending as one line
// and return nothing on failure; this is the same ending as a value, for a program that must
// tell its user what happened (the command-line tool).
enum class CaptureEnding {
  captured,  // a context (focused window) or an image (window capture) came back
  nonPositiveTimeout,
  noFrontmostApp,       // nothing has the focus
  ownAppFrontmost,      // this program itself has the focus
  screenCaptureDenied,  // no display, or other windows' pixels may not be read
  noSuchProcess,
  noWindow,            // the process has no top-level window
  windowMinimized,     // its windows are minimised
  windowNotOnScreen,   // its windows are hidden otherwise (another desktop, unmapped)
  noCapturableWindow,  // it has windows on screen, yet none gave an image
  noText,              // recognition ran and found no text (or failed: see the error)
  timedOut,
  cancelled,
  failed,  // the window system or the recogniser failed: see the error
};
std::string_view toString(CaptureEnding ending);

// The size of the image a capture read, in pixels, and its pixels per point.
struct CapturedImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  double pointPixelScale = 1;
};

struct CaptureOutcome {
  CaptureEnding ending = CaptureEnding::failed;
  // With screenCaptureDenied: why, where the window system could tell.
  std::optional<ScreenAccessRefusal> refusal;
  // Once a window's image was taken.
  std::optional<CapturedImageSize> image;
  // The window capture's recognised text with its lines' places (the focused-window
  // pipeline returns its own).
  std::optional<FocusedWindowContext> context;
  std::optional<std::string> path;  // "helper" or "local" once recognition has run
  // The failure's domain and code, or those the recognition report carried.
  std::optional<std::string> errorDomain;
  std::optional<std::int64_t> errorCode;
  std::optional<std::int64_t> accurateAttempts;

  void setError(const OCRErrorCode& error) {
    errorDomain = error.domain;
    errorCode = error.code;
  }
};

// recognizeFocusedWindowContext on the calling thread, with its ending: the same result and
// the same log line.
std::pair<std::optional<FocusedWindowContext>, CaptureOutcome> focusedWindowContextWithOutcome(
    std::int64_t timeoutMs, std::stop_token stop = {});
// captureVirethWindowContext on the calling thread, with its ending. An image whose text was
// not recognised ends as noText, timedOut or failed, and still comes back.
std::pair<std::optional<VirethWindowContextCapture>, CaptureOutcome> virethWindowContextWithOutcome(
    std::int32_t processID, const std::string& appName, std::int64_t ocrTimeoutMs,
    std::stop_token stop = {});

}  // namespace FocusedWindowOCRService
