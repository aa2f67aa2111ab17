#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"
#include "ostrel/RawValue.h"

namespace FocusedWindowOCRService {

// Fractions of an image's width and height.
struct NormalizedRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  friend bool operator==(const NormalizedRect&, const NormalizedRect&) = default;
};

enum class Recognizer { accurate, fast };
std::string_view toString(Recognizer recognizer);

// One recognised word, its box normalised like its line's. `confidence` runs from 0 to 1,
// where the recogniser rates its words.
struct RecognizedWord {
  NormalizedRect boundingBox;
  std::string text;
  std::optional<double> confidence;
  friend bool operator==(const RecognizedWord&, const RecognizedWord&) = default;
};

struct FocusedWindowContext {
  std::string text;
  std::vector<std::optional<NormalizedRect>> lineRects;
  std::optional<Recognizer> recognizer;
  // The words of each line, in the frame of `lineRects`: one list per line, or none at all
  // when the recogniser did not tell its words. Not part of the JSON form.
  std::vector<std::vector<RecognizedWord>> lineWords;
  friend bool operator==(const FocusedWindowContext&, const FocusedWindowContext&) = default;
};

struct RecognitionReport {
  std::optional<FocusedWindowContext> context;
  std::optional<std::int64_t> accurateAttempts;
  std::optional<std::string> errorDomain;
  std::optional<std::int64_t> errorCode;
  friend bool operator==(const RecognitionReport&, const RecognitionReport&) = default;
};

// An image to recognise and its pixels per point (at least 1), with the languages to read it
// in ("deu+eng"; empty for the recogniser's default).
struct CapturedWindowImage {
  std::shared_ptr<const Bitmap> image;
  double pointPixelScale = 1;
  std::string languages;
};

// Most user-perceived characters one recognition keeps.
inline constexpr std::int64_t maxCharacters = 8000;

// JSON forms. from_json throws nlohmann::json::exception on a malformed value;
// callers at module edges catch it.
void to_json(nlohmann::json& json, const NormalizedRect& rect);
void from_json(const nlohmann::json& json, NormalizedRect& rect);
void to_json(nlohmann::json& json, const Recognizer& recognizer);
void from_json(const nlohmann::json& json, Recognizer& recognizer);
void to_json(nlohmann::json& json, const FocusedWindowContext& context);
void from_json(const nlohmann::json& json, FocusedWindowContext& context);

}  // namespace FocusedWindowOCRService

namespace ostrel {
template <>
std::optional<FocusedWindowOCRService::Recognizer> fromString<FocusedWindowOCRService::Recognizer>(
    std::string_view raw);
}
