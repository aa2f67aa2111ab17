/*
 * Builds the objects printed with --json. `readingJSON` matches a reading's text, line rectangles
 * and words by line index, and `pixelBox` turns the protocol's fractions into pixels; `statusJSON`
 * does the same service for a helper's status reply, and `printed` makes the final string. The
 * ordered JSON type keeps members in the order they are added, so the order of the statements is
 * the order users see.
 */
#include "ReadingJSON.h"

#include <algorithm>
#include <cmath>

using FocusedWindowOCRService::NormalizedRect;

// Describes by hand what `readingJSON` and `statusJSON` produce, so a change to their members, or
// to `jsonVersion`, has to be made here too.
const std::string_view jsonHelp =
    R"(  With --json every command prints one object on standard output; "version" is the
  version of this form, now 1. A reading (recognize, focused, window):
    {"version":1,"ok":true,"text":TEXT,"lines":[LINE...],
     "image":{"width":W,"height":H,"pointPixelScale":S},"recognizer":"accurate"|"fast",
     "elapsedMs":N}
  One LINE per line of TEXT, in its order:
    {"text":TEXT,"box":BOX,"rect":RECT,"words":[{"text":TEXT,"box":BOX,"confidence":C}...]}
  BOX is {"x","y","width","height"} in whole pixels of the image, origin at its top-left
  corner; RECT the helper protocol's rectangle: fractions of the image's width and height,
  origin at its bottom-left corner. Both are null for a line without a place. "words" is
  there where the recogniser tells them (not for images read as tiles), "confidence" (0 to 1)
  where it rates them. recognize adds "file", window "pid", "capturedAt", "pngBytes" and
  "png" when it wrote one. Text that holds none has "ok":true, "text":"" and exit status 1.
  ping, ready, prewarm:
    {"version":1,"ok":true,"ready":BOOL,"state":"warming"|"accurateReady"|"poisoned"}
  A failure, with the exit status it ends with:
    {"version":1,"ok":false,"error":WORD,"message":TEXT,"exitStatus":N}
  and "errorDomain" and "errorCode" where the recogniser or helper named an error; a window
  whose image came back keeps "image" and the window's members. --raw prints the helper's
  protocol reply instead (recognize, ping, ready, prewarm).
)";

// Rounds the left and top edges down and the right and bottom edges up, then clamps them to the
// image. In a 100 x 50 image, x 0.125, y 0.25, width 0.25 and height 0.125 give left 12, right 38,
// top 31 and bottom 38: a box of 26 x 7 at (12, 31). The values must be finite, because converting
// NaN to an integer is undefined.
PixelBox pixelBox(const NormalizedRect& rect, std::int64_t width, std::int64_t height) {
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  const auto clamp = [](double value, double most) {
    return static_cast<std::int64_t>(std::clamp(value, 0.0, most));
  };
  const std::int64_t left = clamp(std::floor(rect.x * w), w);
  const std::int64_t right = clamp(std::ceil((rect.x + rect.width) * w), w);
  const std::int64_t top = clamp(std::floor((1 - rect.y - rect.height) * h), h);
  const std::int64_t bottom = clamp(std::ceil((1 - rect.y) * h), h);
  // A rectangle of negative width or height yields an empty box instead of a negative size.
  return {left, top, std::max<std::int64_t>(0, right - left),
          std::max<std::int64_t>(0, bottom - top)};
}

namespace {

nlohmann::ordered_json boxJSON(const NormalizedRect& rect, const Reading& reading) {
  const PixelBox box = pixelBox(rect, reading.imageWidth, reading.imageHeight);
  return {{"x", box.x}, {"y", box.y}, {"width", box.width}, {"height", box.height}};
}

nlohmann::ordered_json rectJSON(const NormalizedRect& rect) {
  return {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

// Asked before `pixelBox` and `rectJSON` are used: besides the undefined conversion, JSON has no
// way to write NaN or infinity as a number.
bool finite(const NormalizedRect& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
         std::isfinite(rect.height);
}

// Keeps empty lines, since line i must stay beside rectangle i: "a\n\nb" gives three entries and
// "a\n" gives two. Empty text gives none, not one empty line.
std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

nlohmann::ordered_json readingJSON(const Reading& reading) {
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  // The text holds one line per rectangle entry, joined with line feeds.
  const std::vector<std::string> texts = textLines(reading.text);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    nlohmann::ordered_json line{{"text", texts[i]}, {"box", nullptr}, {"rect", nullptr}};
    // There may be fewer rectangles than lines; a line beyond the last one keeps its null "box"
    // and "rect".
    const auto& rect = i < reading.lineRects.size() ? reading.lineRects[i] : std::nullopt;
    if (rect && finite(*rect)) {
      line["box"] = boxJSON(*rect, reading);
      line["rect"] = rectJSON(*rect);
    }
    if (i < reading.lineWords.size() && !reading.lineWords[i].empty()) {
      nlohmann::ordered_json words = nlohmann::ordered_json::array();
      for (const auto& word : reading.lineWords[i]) {
        // A word without a usable place is left out of "words", though its letters remain in the
        // line's text.
        if (!finite(word.boundingBox)) continue;
        nlohmann::ordered_json entry{{"text", word.text},
                                     {"box", boxJSON(word.boundingBox, reading)}};
        if (word.confidence && std::isfinite(*word.confidence)) {
          // Rounded to three decimals: 0.98765 becomes 0.988.
          entry["confidence"] = std::round(*word.confidence * 1000) / 1000;
        }
        words.push_back(std::move(entry));
      }
      line["words"] = std::move(words);
    }
    lines.push_back(std::move(line));
  }
  nlohmann::ordered_json object{
      {"version", jsonVersion},
      {"ok", true},
      {"text", reading.text},
      {"lines", std::move(lines)},
      {"image",
       {{"width", reading.imageWidth},
        {"height", reading.imageHeight},
        {"pointPixelScale", reading.pointPixelScale}}},
  };
  if (reading.recognizer) object["recognizer"] = std::string(toString(*reading.recognizer));
  object["elapsedMs"] = reading.elapsedMs;
  return object;
}

nlohmann::ordered_json statusJSON(const OstrelOCRHelperSupport::Response& response) {
  // "ok" says that a reply came, not that the recogniser is fit: a poisoned one is told by "state"
  // and the error members. A reply that does not mention readiness counts as not ready.
  nlohmann::ordered_json object{
      {"version", jsonVersion}, {"ok", true}, {"ready", response.ready.value_or(false)}};
  if (response.state) object["state"] = std::string(toString(*response.state));
  if (response.errorDomain) object["errorDomain"] = *response.errorDomain;
  if (response.errorCode) object["errorCode"] = *response.errorCode;
  return object;
}

std::string printed(const nlohmann::ordered_json& object) {
  // Indent -1 keeps the object on one line, and `false` leaves letters outside ASCII unescaped.
  // The default error handler would throw on invalid UTF-8.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
