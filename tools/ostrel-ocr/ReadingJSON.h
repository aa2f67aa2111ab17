#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelOCRCore/RecognitionRecords.h"
#include "OstrelOCRCore/WireProtocol.h"

// The one JSON form every command prints with --json, versioned by its "version" member.
inline constexpr int jsonVersion = 1;

// What a reading found, whichever command made it.
struct Reading {
  std::string text;
  std::vector<std::optional<FocusedWindowOCRService::NormalizedRect>> lineRects;
  std::vector<std::vector<FocusedWindowOCRService::RecognizedWord>> lineWords;  // may be empty
  std::optional<FocusedWindowOCRService::Recognizer> recognizer;
  std::int64_t imageWidth = 0;
  std::int64_t imageHeight = 0;
  double pointPixelScale = 1;
  std::int64_t elapsedMs = 0;
};

// A rectangle of the protocol (fractions of the image, origin bottom-left) in whole pixels of
// a `width` x `height` image with the origin at its top-left corner, covering it entirely.
struct PixelBox {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};
PixelBox pixelBox(const FocusedWindowOCRService::NormalizedRect& rect, std::int64_t width,
                  std::int64_t height);

// {"version":1,"ok":true,"text":...,"lines":[...],"image":{...},"recognizer":...,"elapsedMs":N}
nlohmann::ordered_json readingJSON(const Reading& reading);
// {"version":1,"ok":true,"ready":...,"state":...} for ping, ready and prewarm.
nlohmann::ordered_json statusJSON(const OstrelOCRHelperSupport::Response& response);
// The object on one line; text that is not UTF-8 has its bad bytes replaced.
std::string printed(const nlohmann::ordered_json& object);

// The form explained, for --help and the manual page.
extern const std::string_view jsonHelp;
