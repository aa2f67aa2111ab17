#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which languages the recogniser reads: Tesseract model names ("deu", "chi_sim") joined by
// '+', most important first. The names reach the file system (a model is a file named after
// it), so only plain names pass.
namespace FocusedWindowOCRService {

// At most this many models in one reading: each one costs its own pass over every line.
inline constexpr std::size_t maxLanguagesPerReading = 4;

// The models of "deu+eng" in order, each once; nothing when a name is not a model name
// (letters, digits and '_', at most 32 characters) or there are none or too many.
std::optional<std::vector<std::string>> parseLanguages(std::string_view languages);
std::string joinedLanguages(const std::vector<std::string>& models);

// The model for a locale's language ("de_DE.UTF-8" or "de" gives "deu", "zh_TW" "chi_tra");
// nothing for "C", "POSIX" and languages without a model.
std::optional<std::string> modelForLocale(std::string_view locale);

// The languages for a user whose environment is `variable` (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, the first that is set decides), among the `installed` models, followed by English.
std::string languagesForLocale(
    const std::function<std::optional<std::string>(std::string_view)>& variable,
    const std::vector<std::string>& installed);

}  // namespace FocusedWindowOCRService
