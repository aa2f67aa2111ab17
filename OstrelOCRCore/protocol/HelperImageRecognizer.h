#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "OstrelOCRCore/WireProtocol.h"

namespace OstrelOCRHelperSupport {

// How long the client waits on the helper: the helper gives up on a recognition after its
// (clamped) limit plus its own grace period, so an answer can take that long.
std::int64_t helperReplyWaitMs(std::int64_t timeoutMs);

// One "recognize" exchange with the helper at `socketPath`, as a report. Never fails: an
// unreachable helper or a reply that does not decode gives the failure report of that error.
FocusedWindowOCRService::RecognitionReport recognizeWithHelper(
    const std::filesystem::path& socketPath, std::span<const std::uint8_t> png,
    double pointPixelScale, std::int64_t timeoutMs, const HelperRecognitionOptions& options = {});
// The "recognize" request header for a PNG of `pngByteCount` bytes.
RequestHeader recognizeRequest(std::int64_t pngByteCount, double pointPixelScale,
                               std::int64_t timeoutMs, const HelperRecognitionOptions& options);

// The helper's reply as a report; an ok=false reply becomes the failure report it names.
FocusedWindowOCRService::RecognitionReport reportFromResponse(const Response& response);
// A client-side failure as a report.
FocusedWindowOCRService::RecognitionReport reportFromProtocolError(const ProtocolError& error);

}  // namespace OstrelOCRHelperSupport
