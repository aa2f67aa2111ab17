/*
 * Builds and checks the '+'-joined list of models the recogniser is given. For a user's
 * environment, languagesForLocale picks the deciding variable, maps each of its locales through
 * modelForLocale, keeps the installed models and joins them. For a list given as text,
 * recognitionLanguagesProblem checks the form with parseLanguages before it asks the recogniser.
 * Both paths hold to maxLanguagesPerReading.
 */
#include "RecognitionLanguages.h"

#include <algorithm>
#include <array>
#include <utility>

#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

namespace {

constexpr std::size_t longestModelName = 32;

// The ranges are spelled out so the answer does not depend on the C locale; '/' and '.' fail,
// which keeps a name from forming a path.
bool isModelName(std::string_view name) {
  return !name.empty() && name.size() <= longestModelName && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// ISO 639-1 codes and the Tesseract models for them; the rest use three-letter codes the
// models share with ISO 639-2/T.
constexpr std::array<std::pair<std::string_view, std::string_view>, 49> modelsByCode{{
    {"af", "afr"},     {"ar", "ara"}, {"be", "bel"}, {"bg", "bul"}, {"bn", "ben"}, {"ca", "cat"},
    {"cs", "ces"},     {"cy", "cym"}, {"da", "dan"}, {"de", "deu"}, {"el", "ell"}, {"en", "eng"},
    {"eo", "epo"},     {"es", "spa"}, {"et", "est"}, {"eu", "eus"}, {"fa", "fas"}, {"fi", "fin"},
    {"fr", "fra"},     {"ga", "gle"}, {"gl", "glg"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"},
    {"hu", "hun"},     {"id", "ind"}, {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"},
    {"lt", "lit"},     {"lv", "lav"}, {"nb", "nor"}, {"nl", "nld"}, {"nn", "nor"}, {"no", "nor"},
    {"pl", "pol"},     {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"}, {"sl", "slv"},
    {"sr", "srp"},     {"sv", "swe"}, {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"}, {"vi", "vie"},
    {"zh", "chi_sim"},
}};

}  // namespace

// Cuts one name off the front per round. A leading, trailing or doubled '+' leaves an empty name,
// which rejects the whole list, as does empty input.
std::optional<std::vector<std::string>> parseLanguages(std::string_view languages) {
  std::vector<std::string> models;
  while (true) {
    const std::size_t plus = languages.find('+');
    const std::string_view name = languages.substr(0, plus);
    if (!isModelName(name)) return std::nullopt;
    if (std::ranges::find(models, name) == models.end()) models.emplace_back(name);
    // Counted after repeats are dropped: "deu+deu+eng+fra+ita" has five names but four models and
    // passes.
    if (models.size() > maxLanguagesPerReading) return std::nullopt;
    if (plus == std::string_view::npos) break;
    languages.remove_prefix(plus + 1);
  }
  return models;
}

std::string joinedLanguages(const std::vector<std::string>& models) {
  std::string joined;
  for (const std::string& model : models) joined += (joined.empty() ? "" : "+") + model;
  return joined;
}

// Chinese and Serbian are settled before the table, since their script depends on the territory or
// modifier: "zh_HK.UTF-8" gives "chi_tra", "sr_RS@latin" gives "srp_latn", and plain "sr" falls
// through to "srp".
std::optional<std::string> modelForLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  if (language.empty() || language == "C" || language == "POSIX") return std::nullopt;
  if (language == "zh") {
    const std::string_view territory = locale.substr(language.size());
    const bool traditional = territory.starts_with("_TW") || territory.starts_with("_HK") ||
                             territory.starts_with("_MO");
    return traditional ? "chi_tra" : "chi_sim";
  }
  if (language == "sr" && locale.find("@latin") != std::string_view::npos) return "srp_latn";
  const auto found = std::ranges::find_if(
      modelsByCode, [&](const auto& entry) { return entry.first == language; });
  if (found != modelsByCode.end()) return std::string(found->second);
  // A three-letter code missing from the table is taken as a model name itself; languagesForLocale
  // drops it unless that model is installed.
  if (language.size() == 3 && isModelName(language)) return std::string(language);
  return std::nullopt;
}

std::string languagesForLocale(
    const std::function<std::optional<std::string>(std::string_view)>& variable,
    const std::vector<std::string>& installed) {
  std::vector<std::string> locales;
  for (std::string_view name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = variable(name);
    if (!value || value->empty()) continue;
    // LANGUAGE is a list, "de_DE:de:en"; the others name one locale.
    std::string_view rest = *value;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      locales.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // The first non-empty variable decides even if none of its locales leads to a model; later
    // variables are then not consulted.
    break;
  }
  std::vector<std::string> models;
  for (const std::string& locale : locales) {
    const std::optional<std::string> model = modelForLocale(locale);
    if (!model || std::ranges::find(installed, *model) == installed.end()) continue;
    if (std::ranges::find(models, *model) == models.end()) models.push_back(*model);
  }
  // English is removed wherever it stood and put back last, with the others cut to three to leave
  // it room. "en:de:fr" with all three installed gives "deu+fra+eng". As it is added without
  // consulting `installed`, the result is never empty.
  std::erase(models, "eng");
  if (models.size() >= maxLanguagesPerReading) models.resize(maxLanguagesPerReading - 1);
  models.emplace_back("eng");
  return joinedLanguages(models);
}

// Returns a message to show, or nothing when there is no complaint. Empty input passes, and so
// does a well-formed list when there is no recogniser to ask. An exception from the recogniser
// becomes a message and does not reach the caller.
std::optional<std::string> recognitionLanguagesProblem(std::string_view languages) {
  if (languages.empty()) return std::nullopt;
  if (!parseLanguages(languages)) {
    return "\"" + std::string(languages.substr(0, 80)) +
           "\" is not a list of language models such as deu+eng (at most " +
           std::to_string(maxLanguagesPerReading) + ")";
  }
  const std::shared_ptr<TextRecognizer> recognizer = textRecognizer();
  if (!recognizer) return std::nullopt;
  try {
    return recognizer->languagesProblem(languages);
  } catch (...) {
    return "the recogniser cannot tell which languages it has";
  }
}

}  // namespace FocusedWindowOCRService
