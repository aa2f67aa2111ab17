// Renders the OCR corpus: realistic application windows drawn by Qt Widgets off screen,
// grabbed at device pixel ratio 1 and 2, each written as NAME.png with NAME.json holding every
// visible line of text and its box, taken from what the widgets painted.
//
//   ostrel-ocr-corpus OUTPUT_FOLDER [--only NAME...] [--list]
//
// NAME matches a sample (`dialog_light_a_1x`) or a scene (`dialog_light_a`, both ratios).
#include <QApplication>
#include <QStyleFactory>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Look.h"
#include "SampleWriter.h"
#include "Scene.h"
#include "TruthLines.h"
#include "WindowCapture.h"

namespace {

constexpr std::int64_t largeCapturePixels = 3'000'000;

// The seed of a scene comes from its name, so adding a scene leaves the others unchanged.
std::uint64_t seedOf(const std::string& name) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

bool wanted(const std::vector<std::string>& only, const std::string& scene,
            const std::string& sample) {
  if (only.empty()) return true;
  for (const std::string& name : only) {
    if (name == scene || name == sample) return true;
  }
  return false;
}

// The off-screen platform's notes about features it lacks say nothing about the corpus.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("propagateSizeHints") || message.contains("XDG_RUNTIME_DIR")) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int usage() {
  std::fprintf(stderr, "usage: ostrel-ocr-corpus OUTPUT_FOLDER [--only NAME...] [--list]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::filesystem::path output;
  std::vector<std::string> only;
  bool list = false;
  bool inOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--only") {
      inOnly = true;
    } else if (arg == "--list") {
      list = true;
    } else if (arg.starts_with("-")) {
      return usage();
    } else if (inOnly) {
      only.push_back(arg);
    } else if (output.empty()) {
      output = arg;
    } else {
      return usage();
    }
  }
  if (output.empty() && !list) return usage();

  qInstallMessageHandler(quietMessages);
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  if (const QStringList missing = missingFamilies(); !missing.isEmpty()) {
    std::fprintf(stderr,
                 "ostrel-ocr-corpus: fonts not installed (scripts/setup.sh installs them), "
                 "substitutes used: %s\n",
                 missing.join(", ").toUtf8().constData());
  }

  const std::vector<Scene> scenes = corpusScenes();
  if (list) {
    for (const Scene& scene : scenes) {
      for (const int ratio : scene.ratios) std::printf("%s_%dx\n", scene.name.c_str(), ratio);
    }
    return 0;
  }
  std::error_code error;
  std::filesystem::create_directories(output, error);
  if (!std::filesystem::is_directory(output)) {
    std::fprintf(stderr, "ostrel-ocr-corpus: cannot create %s\n", output.c_str());
    return 73;
  }

  const auto started = std::chrono::steady_clock::now();
  int written = 0;
  // Drawing needs the GUI thread; compressing the PNGs, most of the time, runs beside it.
  const std::size_t writers = std::max(2u, std::thread::hardware_concurrency() / 2);
  std::deque<std::pair<std::string, std::future<bool>>> writing;
  bool failed = false;
  const auto finishOne = [&] {
    auto [name, done] = std::move(writing.front());
    writing.pop_front();
    if (!done.get()) {
      std::fprintf(stderr, "ostrel-ocr-corpus: cannot write %s into %s\n", name.c_str(),
                   output.c_str());
      failed = true;
    }
  };
  for (const Scene& scene : scenes) {
    std::vector<int> ratios;
    for (const int ratio : scene.ratios) {
      if (wanted(only, scene.name, scene.name + "_" + std::to_string(ratio) + "x")) {
        ratios.push_back(ratio);
      }
    }
    if (ratios.empty()) continue;
    Rng rng(seedOf(scene.name));
    std::unique_ptr<QWidget> window = scene.build(rng);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    for (const int ratio : ratios) {
      const WindowCapture capture = captureWindow(*window, ratio);
      const Truth truth = truthFromRuns(capture.runs);
      SampleInfo info{scene.name + "_" + std::to_string(ratio) + "x", double(ratio), scene.tags};
      if (std::int64_t(capture.image.width()) * capture.image.height() > largeCapturePixels) {
        info.tags.push_back("large");
      }
      info.tags.push_back(std::to_string(ratio) + "x");
      if (writing.size() >= writers) finishOne();
      writing.emplace_back(info.name, std::async(std::launch::async, [=, image = capture.image] {
                             return writeSample(output, info, image, truth);
                           }));
      ++written;
    }
    window.reset();
  }
  while (!writing.empty()) finishOne();
  if (failed) return 73;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%d samples written to %s in %.1f s\n", written, output.c_str(), seconds);
  if (written == 0 && !only.empty()) {
    std::fprintf(stderr, "ostrel-ocr-corpus: no window of that name (--list names them all)\n");
    return 65;
  }
  return 0;
}
