#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel/RawValue.h"

namespace FocusedWindowOCRService {

// An error reduced to its domain and code: the one shape errors take at module edges.
struct OCRErrorCode {
  std::string domain;
  std::int64_t code = 0;
  friend bool operator==(const OCRErrorCode&, const OCRErrorCode&) = default;
};

// The engine's own errors; the code is the case's position.
enum class OCRError : std::int64_t {
  noReliableComputeDevice = 0,
  timedOut = 1,
  prewarmImageUnavailable = 2,
};

inline constexpr std::string_view ocrErrorDomain = "FocusedWindowOCRService.OCRError";
// Domain of the error a cancelled caller receives.
inline constexpr std::string_view cancellationErrorDomain =
    "FocusedWindowOCRService.CancellationError";

inline OCRErrorCode errorCode(OCRError error) {
  return {std::string(ocrErrorDomain), static_cast<std::int64_t>(error)};
}
inline OCRErrorCode cancellationError() {
  return {std::string(cancellationErrorDomain), 0};
}

enum class RecognitionState { warming, accurateReady, poisoned };
std::string_view toString(RecognitionState state);

}  // namespace FocusedWindowOCRService

namespace ostrel {
template <>
std::optional<FocusedWindowOCRService::RecognitionState>
fromString<FocusedWindowOCRService::RecognitionState>(std::string_view raw);
}
