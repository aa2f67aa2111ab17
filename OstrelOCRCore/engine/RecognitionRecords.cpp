/*
 * Converts the recognition records to and from JSON, and their enums to and from names. Decoding
 * is strict: a missing required key, a wrong type or an unknown recogniser name throws an
 * nlohmann::json exception. Each from_json assigns its target only once everything has been read,
 * so a failed decode leaves the caller's value as it was. The enum names are part of the JSON and
 * must stay the same in toString and fromString.
 */
#include "OstrelOCRCore/RecognitionRecords.h"

#include <nlohmann/json.hpp>

#include "OstrelOCRCore/OCRError.h"

namespace FocusedWindowOCRService {

std::string_view toString(Recognizer recognizer) {
  return recognizer == Recognizer::accurate ? "accurate" : "fast";
}

std::string_view toString(RecognitionState state) {
  switch (state) {
    case RecognitionState::warming: return "warming";
    case RecognitionState::accurateReady: return "accurateReady";
    case RecognitionState::poisoned: return "poisoned";
  }
  // Not reached for the three states above; it answers for a value outside the enumeration, such
  // as one cast from a number.
  return "warming";
}

namespace {
// Numbers only: a JSON string or boolean in a number slot is a malformed value.
double numberMember(const nlohmann::json& json, const char* key) {
  // at() throws when the key is absent. The library writes NaN and infinity as null, so a
  // rectangle holding one is refused here when its text is read back.
  const nlohmann::json& value = json.at(key);
  if (!value.is_number()) {
    throw nlohmann::json::type_error::create(302, std::string(key) + " must be a number", &json);
  }
  return value.get<double>();
}
}  // namespace

void to_json(nlohmann::json& json, const NormalizedRect& rect) {
  json =
      nlohmann::json{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

void from_json(const nlohmann::json& json, NormalizedRect& rect) {
  if (!json.is_object())
    throw nlohmann::json::type_error::create(302, "rect must be an object", &json);
  rect = {numberMember(json, "x"), numberMember(json, "y"), numberMember(json, "width"),
          numberMember(json, "height")};
}

void to_json(nlohmann::json& json, const Recognizer& recognizer) {
  json = toString(recognizer);
}

void from_json(const nlohmann::json& json, Recognizer& recognizer) {
  // A value that is not a string and a string that names no recogniser both end as nothing, and so
  // in the same exception.
  std::optional<Recognizer> parsed =
      json.is_string() ? ostrel::fromString<Recognizer>(json.get<std::string>()) : std::nullopt;
  if (!parsed) throw nlohmann::json::other_error::create(501, "unknown recognizer", &json);
  recognizer = *parsed;
}

void to_json(nlohmann::json& json, const FocusedWindowContext& context) {
  json = nlohmann::json::object();
  json["text"] = context.text;
  // A missing rectangle is written as null, not skipped, so the entries after it keep their
  // positions.
  nlohmann::json rects = nlohmann::json::array();
  for (const auto& rect : context.lineRects)
    rects.push_back(rect ? nlohmann::json(*rect) : nullptr);
  json["lineRects"] = std::move(rects);
  if (context.recognizer) json["recognizer"] = *context.recognizer;
}

void from_json(const nlohmann::json& json, FocusedWindowContext& context) {
  if (!json.is_object())
    throw nlohmann::json::type_error::create(302, "context must be an object", &json);
  FocusedWindowContext decoded;
  decoded.text = json.at("text").get<std::string>();
  const nlohmann::json& rects = json.at("lineRects");
  if (!rects.is_array())
    throw nlohmann::json::type_error::create(302, "lineRects must be an array", &json);
  for (const auto& rect : rects) {
    decoded.lineRects.push_back(
        rect.is_null() ? std::nullopt : std::optional<NormalizedRect>(rect.get<NormalizedRect>()));
  }
  // The key is optional: absent and null both leave the recogniser unset, matching to_json, which
  // omits it when there is none.
  if (auto it = json.find("recognizer"); it != json.end() && !it->is_null()) {
    decoded.recognizer = it->get<Recognizer>();
  }
  context = std::move(decoded);
}

}  // namespace FocusedWindowOCRService

namespace ostrel {

template <>
std::optional<FocusedWindowOCRService::Recognizer> fromString<FocusedWindowOCRService::Recognizer>(
    std::string_view raw) {
  using FocusedWindowOCRService::Recognizer;
  if (raw == "accurate") return Recognizer::accurate;
  if (raw == "fast") return Recognizer::fast;
  return std::nullopt;
}

template <>
std::optional<FocusedWindowOCRService::RecognitionState>
fromString<FocusedWindowOCRService::RecognitionState>(std::string_view raw) {
  using FocusedWindowOCRService::RecognitionState;
  // Searches by toString, so the spellings live in one place. A new state has to be added to this
  // list as well, or its name will not parse.
  for (RecognitionState state :
       {RecognitionState::warming, RecognitionState::accurateReady, RecognitionState::poisoned}) {
    if (toString(state) == raw) return state;
  }
  return std::nullopt;
}

}  // namespace ostrel
