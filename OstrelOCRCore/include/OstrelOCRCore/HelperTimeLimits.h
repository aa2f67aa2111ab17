#pragma once

#include <cstdint>

// The OCR helper's time limits, which its clients plan around too.
namespace OstrelOCRHelperSupport {

// A "recognize" request without a limit gets this one.
inline constexpr std::int64_t defaultRecognitionTimeoutMs = 8000;
// A smaller limit is raised to this: less is no time for any recognition.
inline constexpr std::int64_t smallestRecognitionTimeoutMs = 250;
// How long past the limit the helper still waits for the engine before it answers "timeout".
inline constexpr std::int64_t recognitionGraceMs = 2000;

}  // namespace OstrelOCRHelperSupport
