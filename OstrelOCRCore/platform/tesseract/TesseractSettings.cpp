/*
 * Settles how Tesseract runs here from environment variables, the models on disk and the
 * processors at hand. The model folder feeds the listing, and the listing limits which languages
 * can be chosen by default. A language or worker setting that fails its check gives way to a
 * computed value. Separately, a call made on each reading thread caps OpenMP through functions
 * looked up once and shared by all threads.
 */
#include "TesseractSettings.h"

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "RecognitionLanguages.h"

namespace ostrel::ocr::tesseract {

std::filesystem::path tessdataDirectory() {
  if (const char* value = std::getenv("OSTREL_TESSDATA_DIR"); value && *value) return value;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

std::vector<std::string> installedModels(const std::filesystem::path& tessdata) {
  std::vector<std::string> models;
  std::error_code error;
  // A folder that cannot be opened yields the end iterator here, so the result is an empty list
  // and not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(tessdata, error)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() != ".traineddata" || path.stem() == "osd") continue;
    if (entry.is_regular_file(error)) models.push_back(path.stem().string());
  }
  // Directory order is unspecified; sorting makes the list the same on every run.
  std::ranges::sort(models);
  return models;
}

std::string defaultLanguages(const std::filesystem::path& tessdata) {
  const std::vector<std::string> installed = installedModels(tessdata);
  if (const char* value = std::getenv("OSTREL_OCR_LANGUAGES"); value && *value) {
    auto models = FocusedWindowOCRService::parseLanguages(value);
    // All or nothing: with only deu and eng installed, "deu+fra" is dropped whole and the locale
    // decides.
    if (models && std::ranges::all_of(*models, [&](const std::string& model) {
          return std::ranges::find(installed, model) != installed.end();
        })) {
      return FocusedWindowOCRService::joinedLanguages(*models);
    }
  }
  return FocusedWindowOCRService::languagesForLocale(
      [](std::string_view name) -> std::optional<std::string> {
        // An unset variable comes back as nullopt, a set but empty one as an empty string.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
      },
      installed);
}

int poolSize() {
  if (const char* value = std::getenv("OSTREL_OCR_WORKERS"); value && *value) {
    int count = 0;
    const char* end = value + std::strlen(value);
    // The whole value must be a number: "4x", "0" and a number too large for int all fall through
    // to the processor count, while "200" is cut to 64.
    if (auto [ptr, error] = std::from_chars(value, end, count);
        error == std::errc() && ptr == end && count >= 1) {
      return std::min(count, 64);
    }
  }
  // The processors this process may run on (taskset, container limits), else all of them.
  unsigned processors = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    processors = static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  // hardware_concurrency may return 0 when it cannot tell, so the lower bound matters: 0 gives 1,
  // 6 stays 6, 16 gives 8.
  return static_cast<int>(std::clamp(processors, 1u, 8u));
}

namespace {

using SetIntFunction = void (*)(int);

struct OpenMPControls {
  SetIntFunction setNumThreads = nullptr;
  SetIntFunction setMaxActiveLevels = nullptr;
};

const OpenMPControls& openMPControls() {
  static const OpenMPControls controls = [] {
    // Read only by an OpenMP runtime that starts after this point; the calls below cover a
    // runtime that was loaded with the program.
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    OpenMPControls found;
    // Looked up by name so that nothing here links against OpenMP; without a loaded runtime the
    // pointer stays null and the caller skips it.
    found.setNumThreads =
        reinterpret_cast<SetIntFunction>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    found.setMaxActiveLevels =
        reinterpret_cast<SetIntFunction>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    return found;
  }();
  return controls;
}

}  // namespace

void limitOpenMPToCallingThread() {
  const OpenMPControls& controls = openMPControls();
  // OpenMP keeps these settings per thread: a parallel region then runs on this thread alone.
  if (controls.setMaxActiveLevels) controls.setMaxActiveLevels(0);
  if (controls.setNumThreads) controls.setNumThreads(1);
}

}  // namespace ostrel::ocr::tesseract
