// Capture time of the Wayland path (sway IPC + the screenshot portal, cut to the window)
// against the X11 path (Composite) for the same 1000 x 600 Qt window of text, each beside a
// peer in the same run: grim on sway, ImageMagick's `import -window` on Xvfb. Also reads the
// window with `ostrel-ocr focused --local` on both and prints the character error rates.
// Run by hand: bench/capture/wayland-capture-bench (as root it runs sway as a test user).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "CaptureWork.h"
#include "HeadlessSway.h"
#include "OstrelOCRCore/LinuxPlatform.h"
#include "Processes.h"
#include "TemporaryHome.h"
#include "TestWindowProcess.h"
#include "WindowImageCapture.h"
#include "XvfbServer.h"

namespace {

using namespace FocusedWindowOCRService;

// The median of nine is sorted element 9 / 2 = 4, the fifth time.
constexpr int runs = 9;
// textWindowArguments passes the same size as the strings "1000" and "600". Change both together,
// or captureOnce will reject every image because of its width.
constexpr int windowWidth = 1000, windowHeight = 600;

double timeMedian(const std::function<bool()>& work) {
  return ostrel::bench::timeMedian(runs, work);
}

// Element 0 is the program, so the result can be run as a command line as it stands. Both sessions
// use this list, and expectedText reads the reference text back from it.
std::vector<std::string> textWindowArguments(const std::string& program) {
  static const char* const sentences[] = {
      "The harbour office opens at eight and closes at six on weekdays.",
      "Invoice 4821 for the spring catalogue was paid on 12 March 2024.",
      "Please send the revised floor plan before the Thursday meeting.",
      "Shipment 77-B left the warehouse with forty crates of ceramic tiles.",
      "The quarterly figures show a small rise in regional sales.",
      "Remember to water the plants on the third floor balcony.",
  };
  std::vector<std::string> arguments{program,    "--app-id", "ostrel-bench-text", "--width", "1000",
                                     "--height", "600",      "--font-size",       "18"};
  // 18 lines over six sentences show each sentence three times.
  for (int line = 0; line < 18; ++line) {
    arguments.push_back("--line");
    arguments.push_back(sentences[line % std::size(sentences)]);
  }
  return arguments;
}

// Collects the argument after each --line, one per text line, so the reference for the error rate
// follows any change to the sentences. The program name plays no part here, hence the empty one.
std::string expectedText() {
  std::string text;
  const auto arguments = textWindowArguments("");
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == "--line") text += arguments[i + 1] + "\n";
  return text;
}

// Succeeds only if an image came back with exactly the window's width in pixels; one of 2000
// pixels, as at scale 2, counts as a failure. Serves both as the timed work and, in measureX11, as
// the test of whether the window is up yet.
bool captureOnce(std::int32_t pid) {
  auto captured = captureFocusedWindowImage(Target{pid, "bench"}, {});
  return captured && *captured && (*captured)->image->width() == windowWidth;
}

// As the sway session's user: our capture and grim's of the same rectangle.
int captureOnly(std::int32_t pid, const std::string& geometry) {
  ostrel::testing::TemporaryHome home;
  // An untimed first capture reports a failure before any measuring and keeps first-use costs out
  // of the median.
  if (!captureOnce(pid)) {
    std::fprintf(stderr, "wayland-capture-bench: the capture failed\n");
    return 1;
  }
  const double ours = timeMedian([&] { return captureOnce(pid); });
  const std::string file = (home.path() / "grim.png").string();
  // A non-zero exit of grim makes the whole median -1 instead of adding the time of a failed run.
  const double grim = timeMedian([&] {
    return ostrel::testing::runCommand({"/usr/bin/grim", "-g", geometry, file}).exitStatus == 0;
  });
  // This line is the interface to measureSway, which reads two numbers from it with sscanf: ours
  // first, grim's second, for example "12.3 45.6". Keep the order and print nothing else before it
  // on standard output.
  std::printf("%.1f %.1f\n", ours, grim);
  waitForCaptureWork();
  return 0;
}

// -1 stands for "not measured". The measuring functions return the row early when a session or
// window does not come up, and main still prints it.
struct Row {
  double captureMs = -1, peerMs = -1, cer = -1;
};

Row measureX11(const std::string& textWindow, const std::string& tool) {
  Row row;
  ostrel::testing::XvfbServer server(
      ostrel::testing::XvfbServer::Options{.width = 1280, .height = 800, .depth = 24});
  if (!server.running()) return row;
  server.exportDisplay();
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ostrel::testing::BackgroundProcess window(textWindowArguments(textWindow));
  // Polls until the window can be captured at full width, with up to 200 pauses of 50 ms, so at
  // least 10 seconds before giving up. Running out is not checked here; the look-up of the window
  // id below decides.
  for (int i = 0; i < 200 && !captureOnce(window.pid()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto windows = windowSystem()->shareableWindows(false, true, {});
  // 0 means not found. A failed listing is replaced by an empty list and so ends the same way,
  // with an unmeasured row; if the process owns several listed windows, the last one is used.
  std::uint64_t id = 0;
  for (const auto& listed : windows.value_or(std::vector<ShareableWindow>{}))
    if (listed.owningProcessID == window.pid()) id = listed.windowID;
  if (!id || !ostrel::testing::x11::activate(static_cast<xcb_window_t>(id))) return row;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Comes after the activation and a pause of half a second, so the window is not timed while it
  // is still settling.
  row.captureMs = timeMedian([&] { return captureOnce(window.pid()); });
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("bench-import-" + std::to_string(::getpid()) + ".png"))
                               .string();
  row.peerMs = timeMedian([&] {
    return ostrel::testing::runCommand({"/usr/bin/import", "-window", std::to_string(id), file})
               .exitStatus == 0;
  });
  std::filesystem::remove(file);
  // The tool is a process of its own and is told no window: it reads whichever has the focus,
  // which is why the text window was activated first.
  auto read = ostrel::testing::runCommand({tool, "focused", "--local", "--timeout-ms", "60000"});
  row.cer = ostrel::testing::characterErrorRate(read.output, expectedText());
  return row;
}

Row measureSway(const std::string& self, const std::string& textWindow, const std::string& tool) {
  Row row;
  ostrel::testing::HeadlessSway sway;
  if (!sway.running() || !sway.allowScreenshots(true)) {
    std::fprintf(stderr, "wayland-capture-bench: %s\n", sway.problem().c_str());
    return row;
  }
  // The tool, this program and the text window all run as the session's user, so each is started
  // from the copy whose path userCopy returns.
  const std::string userTool = sway.userCopy(tool);
  const std::string userSelf = sway.userCopy(self);
  sway.launch(textWindowArguments(sway.userCopy(textWindow)), {"QT_QPA_PLATFORM=wayland"});
  // The name must match the --app-id in textWindowArguments, since that is how the window is found
  // in sway's tree.
  auto node = sway.waitForWindow("ostrel-bench-text");
  if (!node) return row;
  sway.command("[con_id=" + std::to_string(node->value("id", 0)) + "] focus");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // Looked up again after the focus command and the pause, so that the rectangle given to grim is
  // the window's current one and not that of its first appearance.
  node = sway.waitForWindow("ostrel-bench-text");
  const auto& rect = (*node)["rect"];
  // Builds "x,y WIDTHxHEIGHT", the form grim's -g option takes, for example "0,0 1000x600". It
  // travels as a single argument through --capture-only.
  const std::string geometry =
      std::to_string(rect.value("x", 0)) + "," + std::to_string(rect.value("y", 0)) + " " +
      std::to_string(rect.value("width", 0)) + "x" + std::to_string(rect.value("height", 0));
  // Runs this same program again inside the session, where main sends it to captureOnly. Both
  // captures are thus timed there, without the cost of starting our process.
  auto timed =
      sway.runAsUser({userSelf, "--capture-only", std::to_string(node->value("pid", 0)), geometry},
                     {}, std::chrono::minutes(5));
  // sscanf leaves a variable alone when it finds no number for it, so a child that failed before
  // printing leaves both times at -1.
  std::sscanf(timed.output.c_str(), "%lf %lf", &row.captureMs, &row.peerMs);
  auto read = sway.runAsUser({userTool, "focused", "--local", "--timeout-ms", "60000"});
  row.cer = ostrel::testing::characterErrorRate(read.output, expectedText());
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  ostrel::ocr::installLinuxPlatform();
  // The branch for the child started by measureSway. It must return before the measurements below,
  // or each child would start sessions of its own.
  if (argc == 4 && std::string(argv[1]) == "--capture-only")
    return captureOnly(std::atoi(argv[2]), argv[3]);

  // Resolves the link to the real path of this program, which measureSway needs in order to copy
  // and start it.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  ostrel::testing::TemporaryHome home;
  const Row x11 = measureX11(OSTREL_QT_TEXT_WINDOW, OSTREL_OCR_TOOL);
  ::unsetenv("DISPLAY");
  // Runs after DISPLAY is unset: measureX11 exported the display of its own server, which is gone
  // by now.
  const Row sway = measureSway(self, OSTREL_QT_TEXT_WINDOW, OSTREL_OCR_TOOL);
  std::printf("window capture, %dx%d Qt text window, scale 1, median of %d\n", windowWidth,
              windowHeight, runs);
  std::printf("%-28s %10s %-22s %8s %11s %8s\n", "path", "captureMs", "peer", "peerMs", "ours/peer",
              "CER");
  std::printf("%-28s %10.1f %-22s %8.1f %11.2f %8.4f\n", "X11 (Xvfb + openbox)", x11.captureMs,
              "import -window", x11.peerMs, x11.captureMs / x11.peerMs, x11.cer);
  std::printf("%-28s %10.1f %-22s %8.1f %11.2f %8.4f\n", "Wayland (headless sway)", sway.captureMs,
              "grim -g (same rect)", sway.peerMs, sway.captureMs / sway.peerMs, sway.cer);
  // Above 1 means the Wayland path took longer than the X11 path.
  std::printf("Wayland / X11 capture time: %.2f\n", sway.captureMs / x11.captureMs);
  waitForCaptureWork();
  return 0;
}
