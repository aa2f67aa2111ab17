#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "OstrelOCRCore/HelperClient.h"
#include "OstrelOCRCore/RecognitionRecords.h"

// Reading the window the user works in, for programs that link the core. Nothing here
// throws, and every future receives a value.
namespace FocusedWindowOCRService {

// The text of the frontmost application's best window, with one rectangle per line, within
// `timeoutMs` (capture included). Nothing on every failure, each logged as one line. A stop
// request on `stop` ends the call with nothing.
std::future<std::optional<FocusedWindowContext>> recognizeFocusedWindowContext(
    std::int64_t timeoutMs, std::stop_token stop = {});
std::future<std::optional<std::string>> recognizeFocusedWindowText(std::int64_t timeoutMs,
                                                                   std::stop_token stop = {});

// One window of a given application, kept as PNG with its recognised text.
struct VirethWindowContextCapture {
  VirethWindowContextCapture(std::vector<std::uint8_t> pngData, std::int64_t pixelWidth,
                             std::int64_t pixelHeight, double pointPixelScale,
                             std::chrono::system_clock::time_point capturedAt,
                             std::optional<std::string> ocrText)
      : pngData(std::move(pngData)),
        pixelWidth(pixelWidth),
        pixelHeight(pixelHeight),
        pointPixelScale(pointPixelScale),
        capturedAt(capturedAt),
        ocrText(std::move(ocrText)) {}

  std::vector<std::uint8_t> pngData;
  std::int64_t pixelWidth;
  std::int64_t pixelHeight;
  double pointPixelScale;
  std::chrono::system_clock::time_point capturedAt;  // when the PNG was ready
  std::optional<std::string> ocrText;                // nothing when recognition timed out or failed
};

// Captures the best window of `processID`; only recognition is bounded, by `ocrTimeoutMs`.
// `appName` is used in log lines only.
std::future<std::optional<VirethWindowContextCapture>> captureVirethWindowContext(
    std::int32_t processID, std::string appName, std::int64_t ocrTimeoutMs,
    std::stop_token stop = {});

// The running program's own application identifier (on X11 the class part of its windows'
// WM_CLASS). When the frontmost application carries the same one, focused-window recognition
// declines. Empty, the default, turns the check off.
void setRunningApplicationIdentifier(std::string identifier);
std::string runningApplicationIdentifier();

// Where the frontmost-application lookup runs: a program with a UI thread posts the job there.
// The job returns as soon as the lookup is done (the capture and recognition go on elsewhere);
// a job the executor drops unrun ends its call with nothing. The default runs it on a thread of
// the core's own.
using MainThreadExecutor = std::function<void(std::function<void()> job)>;
void setMainThreadExecutor(MainThreadExecutor executor);

}  // namespace FocusedWindowOCRService
