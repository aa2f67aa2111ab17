// Times the focused-window pipeline on a 1280 x 800 window of text on a private Xvfb with
// openbox, at scale 1 and 2, and ImageMagick's `import -window <id>` on the same window in the
// same run as the peer. Figures are medians of several runs; ratios are ours / peer.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "CaptureWork.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/LinuxPlatform.h"
#include "Processes.h"
#include "TemporaryHome.h"
#include "TestWindowProcess.h"
#include "TextScan.h"
#include "WindowImageCapture.h"
#include "XvfbServer.h"
#include "ostrel/BootClock.h"

namespace {

using namespace FocusedWindowOCRService;
namespace x11 = ostrel::testing::x11;

// Odd on purpose of the index: the shared median takes sorted element 5 / 2 = 2, the third of five
// times, so the figure is a time that was really measured.
constexpr int runs = 5;

// Work that cannot fail, timed.
double timeMedian(const std::function<void()>& work) {
  // The shared helper stops with -1 when a call returns false. Returning true after each call
  // keeps all five times, so work that must not fail has to end the process itself, as captureOnce
  // in measure does.
  return ostrel::bench::timeMedian(runs, [&] {
    work();
    return true;
  });
}

std::vector<std::string> textWindowArguments(int fontPixels) {
  static const char* const sentences[] = {
      "The harbour office opens at eight and closes at six on weekdays.",
      "Invoice 4821 for the spring catalogue was paid on 12 March 2024.",
      "Please send the revised floor plan before the Thursday meeting.",
      "Shipment 77-B left the warehouse with forty crates of ceramic tiles.",
      "The quarterly figures show a small rise in regional sales.",
      "Remember to water the plants on the third floor balcony.",
  };
  std::vector<std::string> arguments{
      "--width", "1280", "--height", "800", "--font-size", std::to_string(fontPixels),
      "--x",     "20",   "--y",      "20"};
  for (int line = 0; line < 800 / (fontPixels * 1.6) - 1; ++line) {
    arguments.push_back("--line");
    arguments.push_back(sentences[line % std::size(sentences)]);
  }
  return arguments;
}

// One row of the printed table, filled by measure. The times are medians in milliseconds;
// characters is the text size from the last recognition that gave a result, or 0 if none did.
struct Figures {
  double captureMs, capturePngMs, coveredCaptureMs, recognitionMs, totalMs, importMs;
  std::size_t characters;
};

Figures measure(int scale) {
  // 96 dots per inch at scale 1, 192 at scale 2. Set before the test window starts, so the window
  // and all captures of this row run under one value.
  x11::setXftDpi(96 * scale);
  // Text of 11 points: 15 pixels at scale 1, 29 at scale 2.
  ostrel::testing::TestWindowProcess window(textWindowArguments(scale == 1 ? 15 : 29));
  if (!window.ready() || !x11::activate(window.window())) {
    std::fprintf(stderr, "focused-window-bench: the test window did not come up\n");
    std::exit(1);
  }
  const Target target{window.pid(), "bench"};
  // Unwraps both layers of the result: the call can fail, or succeed without holding an image.
  // Either ends the program, so a failed capture never enters a median as a short time.
  auto captureOnce = [&] {
    auto captured = captureFocusedWindowImage(target, {});
    if (!captured || !*captured) {
      std::fprintf(stderr, "focused-window-bench: capture failed\n");
      std::exit(1);
    }
    return **captured;
  };
  Figures figures{};
  captureOnce();  // warm the server's caches
  figures.captureMs = timeMedian([&] { captureOnce(); });
  // Takes a fresh capture on each run, so this figure holds capture plus encoding; the cost of the
  // encoding alone is roughly capturePngMs - captureMs.
  figures.capturePngMs = timeMedian([&] { (void)pngData(*captureOnce().image); });

  // Recognition is timed on this one image, taken outside the timer, so recognitionMs holds no
  // capture time.
  const CapturedWindowImage image = captureOnce();
  (void)recognizeText(image, std::nullopt).get();  // load the model once
  figures.recognitionMs = timeMedian([&] {
    auto scan = recognizeText(image, std::nullopt).get();
    if (scan && scan->result) figures.characters = scan->result->text.size();
  });
  figures.totalMs = timeMedian([&] { (void)recognizeFocusedWindowContext(120'000).get(); });

  const std::string output = (std::filesystem::temp_directory_path() /
                              ("bench-import-" + std::to_string(::getpid()) + ".png"))
                                 .string();
  // The peer's time includes starting a process and writing a PNG, whereas our capture runs in
  // this process. The capture+png ratio is therefore the closer comparison of the two.
  figures.importMs = timeMedian([&] {
    ostrel::testing::runProcess("/usr/bin/import",
                                {"-window", std::to_string(window.window()), output});
  });
  std::filesystem::remove(output);

  // Half covered by another window: the capture waits for the repaint.
  ostrel::testing::TestWindowProcess cover(
      {"--x", "660", "--y", "20", "--width", "800", "--height", "600", "--background", "ff0000"});
  // Measured last, because the cover stays up until measure returns and would change the figures
  // above. It starts at x 660 and the text window spans 20 to 1300, so the right 640 of its 1280
  // columns are overlapped.
  figures.coveredCaptureMs = timeMedian([&] { captureOnce(); });
  return figures;
}

}  // namespace

int main() {
  ostrel::ocr::installLinuxPlatform();
  ostrel::testing::TemporaryHome home;
  ostrel::testing::XvfbServer server(
      ostrel::testing::XvfbServer::Options{.width = 2000, .height = 1200, .depth = 24});
  if (!server.running()) {
    std::fprintf(stderr, "focused-window-bench: needs Xvfb and openbox (scripts/setup.sh)\n");
    return 1;
  }
  // Has to come before measure, whose windows and captures need to find this server.
  server.exportDisplay();
  std::printf("focused-window pipeline, 1280x800 text window, Xvfb + openbox, median of %d\n",
              runs);
  std::printf("%-6s %10s %12s %12s %13s %10s %10s %14s %16s\n", "scale", "captureMs", "capture+png",
              "coveredMs", "recognitionMs", "totalMs", "importMs", "capture/import",
              "capture+png/import");
  for (int scale : {1, 2}) {
    Figures f = measure(scale);
    // The last two columns are ours divided by the peer's: below 1 means ours took less time.
    std::printf("%-6d %10.1f %12.1f %12.1f %13.1f %10.1f %10.1f %14.2f %16.2f\n", scale,
                f.captureMs, f.capturePngMs, f.coveredCaptureMs, f.recognitionMs, f.totalMs,
                f.importMs, f.captureMs / f.importMs, f.capturePngMs / f.importMs);
    std::printf("       (%zu characters recognised)\n", f.characters);
  }
  // Waits while the server and the temporary home still exist; both are locals of main and go away
  // when it returns.
  waitForCaptureWork();
  return 0;
}
