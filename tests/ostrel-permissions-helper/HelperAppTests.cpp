// The permissions helper as a user meets it: the real program under a private X server with a
// window manager, its window read back with the project's own OCR engine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcessRun.h"
#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "Processes.h"
#include "TemporaryHome.h"
#include "XDisplayProbe.h"
#include "XvfbServer.h"
#include "ostrel/Channel.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string bundleHelper = OSTREL_BUNDLE_BIN_DIR "/OstrelPermissionsHelper";
constexpr std::uint32_t returnKey = 0xff0d;

// Five entries are true. keyboardPost and camera are false, yet the window is expected to say "5
// of 5", so those two don't count as required.
constexpr std::string_view allRequiredGranted =
    R"({"screenRecording":true,"accessibility":true,"keyboardPost":false,"keyboardListen":true,"microphone":true,"camera":false,"calendar":true})";

// Tests every 20 ms and once more after the deadline, so a condition that came true during the
// last sleep still counts.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return predicate();
}

// Lower case without blanks, so recognised text compares loosely ("4of5" reads as "4 of 5").
std::string folded(std::string_view text) {
  std::string result;
  for (const char c : text) {
    // isspace and tolower are undefined for negative values other than EOF, and the bytes of
    // non-ASCII text are negative where char is signed. The casts keep them in range.
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return result;
}

// A part of the window, in window pixels.
struct Area {
  // Measured from the top-left corner, as the crop offsets in capturePNG are.
  int x, y, width, height;
};

// Gives each test its own home folder, X server and probe. A test starts the helper with
// startHelper, finds its window by pid through the probe, then reads it by capturing an area and
// passing the picture to the OCR engine in the test's own process. fakeBundle supplies a main
// application whose answers the test controls.
class HelperAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running());
    // Comes before the probe is made, so that the probe connects to the private server.
    server.exportDisplay();
    probe = std::make_unique<XDisplayProbe>();
    ASSERT_TRUE(probe->connected());
  }

  std::unique_ptr<ChildProcess> startHelper(const std::vector<std::string>& arguments,
                                            const std::string& executable = bundleHelper,
                                            const std::string& gtkTheme = "Adwaita") {
    // Sets what would otherwise vary with the tester's session: Qt has to use X11, the theme
    // decides between light and dark, and the session bus and channel variables are overridden so
    // that the tester's own don't carry over.
    ostrel::SpawnOptions options = program(executable, arguments,
                                           {{"QT_QPA_PLATFORM", "xcb"},
                                            {"GTK_THEME", gtkTheme},
                                            {"DBUS_SESSION_BUS_ADDRESS", ""},
                                            {"OSTREL_PERMISSIONS_HELPER_CHANNEL", ""}});
    // Qt's own warnings would bury the test's output.
    options.standardOutput = options.standardError = ostrel::ChildStream::null();
    return std::make_unique<ChildProcess>(std::move(options));
  }

  // Folder and file name both depend on the channel, so a test has to ask for the one its helper
  // runs on. Without a --channel argument that is development.
  fs::path logFile(Channel channel) const {
    return home.stateHome() / std::string(logFolderName(channel)) /
           std::string(OstrelPermissionsHelperSupport::logFileName(channel));
  }
  std::string log(Channel channel) const { return readFile(logFile(channel)); }

  // A main application bundle whose executable answers the status command with `snapshot`,
  // the request command with `requestError` on its standard error, and records how it was
  // started otherwise.
  fs::path fakeBundle(std::string_view snapshot, std::string_view requestError = {}) {
    const fs::path bundle = home.path() / "Fake.app";
    const fs::path executable = bundle / "Contents/MacOS/Ostrel";
    fs::create_directories(executable.parent_path());
    // The script prints this file rather than holding the JSON itself, so the snapshot needs no
    // shell quoting.
    std::ofstream(home.path() / "snapshot") << snapshot << "\n";
    // The paths and requestError end up between single quotes in the script, so none of them may
    // contain a single quote. Any start other than the two commands appends its arguments as one
    // line, so the number of lines in launches() is the number of such starts.
    std::ofstream(executable) << "#!/bin/sh\n"
                              << "case \"$1\" in\n"
                              << "  --permission-status) cat '"
                              << (home.path() / "snapshot").string() << "' ;;\n"
                              << "  --request-permission) echo '" << requestError << "' >&2 ;;\n"
                              << "  *) echo \"$*\" >> '" << launches().string() << "' ;;\n"
                              << "esac\n";
    ::chmod(executable.c_str(), 0755);
    return bundle;
  }
  // Exists only after the fake executable was started with something other than the two permission
  // commands.
  fs::path launches() const { return home.path() / "launches"; }

  // Part of the window's pixels as PNG, tripled in size: the engine reads the window's small
  // lines and its light-on-dark buttons far more reliably from a close crop.
  std::string capturePNG(std::uint32_t window, Area area) {
    // The same file is overwritten by each capture, so captures must not overlap.
    const fs::path whole = home.path() / "window.png";
    std::ofstream(whole, std::ios::binary) << capturePlainPNG(window);
    // Width x height, then the offset: the progress line of a 1040 pixel wide window gives
    // "520x70+520+20". The +repage below drops that offset from the result, which would otherwise
    // keep its place on the old canvas.
    const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    return ChildProcessRun::runToEnd("/usr/bin/convert",
                                     {whole.string(), "-crop", crop, "+repage", "-filter",
                                      "Lanczos", "-resize", "300%", "png:-"},
                                     30s)
        .value_or("");
  }
  std::string capturePlainPNG(std::uint32_t window) {
    // Takes the window by its id, at its own size. A failed run gives an empty string.
    return ChildProcessRun::runToEnd("/usr/bin/import",
                                     {"-window", std::to_string(window), "png:-"}, 30s)
        .value_or("");
  }
  // Mean brightness (0..1) of the window's pixels.
  double brightness(std::uint32_t window) {
    const std::string rgb =
        ChildProcessRun::runToEnd("/usr/bin/import",
                                  {"-window", std::to_string(window), "-depth", "8", "rgb:-"}, 30s)
            .value_or("");
    if (rgb.empty()) return -1;
    double sum = 0;
    for (const char byte : rgb) sum += static_cast<unsigned char>(byte);
    // The divisor is the sum that all-white pixels would give, so white is 1 and black is 0.
    return sum / (255.0 * static_cast<double>(rgb.size()));
  }
  // Blocks until the engine answers. The scale of 3.0 matches the 300% enlargement in capturePNG;
  // a picture of another size needs another scale, which is why the grant test calls the engine
  // itself with 1.0 for its plain capture.
  std::string recognise(const std::string& png) {
    std::vector<std::uint8_t> bytes(png.begin(), png.end());
    const auto report =
        FocusedWindowOCRService::recognizeEncodedImageReport(std::move(bytes), 3.0, 60'000).get();
    return report.context ? report.context->text : "";
  }
  // Recognises each area of the window until its texts show up (the first answer from the
  // main executable may still be on its way); returns everything read.
  std::string waitForTexts(const XDisplayProbe::Window& window,
                           const std::vector<std::pair<Area, std::vector<std::string>>>& checks) {
    std::string all;
    for (const auto& [area, texts] : checks) {
      std::string text;
      // Each area gets at most four readings, with pauses of 1000 ms and then three times 700 ms,
      // 3.1 seconds in all besides the reading itself. The loop ends early once every text of the
      // area is found.
      for (int attempt = 0; attempt < 4; ++attempt) {
        std::this_thread::sleep_for(attempt == 0 ? 1000ms : 700ms);
        text = recognise(capturePNG(window.id, area));
        const std::string loose = folded(text);
        if (std::ranges::all_of(texts, [&](const std::string& t) {
              return loose.find(folded(t)) != std::string::npos;
            })) {
          break;
        }
      }
      // Keeps the area's last reading even if texts are missing, so that expectTexts can show what
      // was read. This function itself never fails the test.
      all += text + "\n";
    }
    return all;
  }
  // The window's parts as the layout places them, each read on its own.
  static Area progressLine(const XDisplayProbe::Window& w) {
    // The right half of the top strip: x 520, y 20, 520 by 70 in a window of 1040 by 720.
    return {w.width / 2, 20, w.width / 2, 70};
  }
  static Area titleBlock(const XDisplayProbe::Window& w) { return {0, 80, w.width, 130}; }
  static Area permissionList(const XDisplayProbe::Window& w) {
    // The height leaves out the 200 pixels above and 130 below: 720 - 330 = 390.
    return {20, 200, 300, w.height - 330};
  }
  static Area detailPanel(const XDisplayProbe::Window& w) {
    // Starts at x 300 and stops 20 short of the right edge, so it is 720 wide at a window width of
    // 1040. It overlaps the permission list by 20 pixels.
    return {300, 200, w.width - 320, w.height - 330};
  }
  static Area footerLine(const XDisplayProbe::Window& w) {
    // In a window 720 high this is the strip from y 590 to 640, over the left three quarters,
    // which keeps it clear of the continue button that begins at y 648.
    return {0, w.height - 130, w.width * 3 / 4, 50};
  }
  static Area continueButton(const XDisplayProbe::Window& w) {
    // Inside the button only: the engine reads a light button on the dark ground poorly.
    return {w.width - 190, w.height - 72, 154, 36};
  }
  static Area settingsButton(const XDisplayProbe::Window& w) {
    // The bottom-left corner, from y 620 down in a window 720 high.
    return {0, w.height - 100, 300, 100};
  }
  // Compares folded text, so case, blanks and line breaks don't matter. The checks are not fatal,
  // so every missing text is reported in one run.
  void expectTexts(const std::string& recognised, const std::vector<std::string>& texts) {
    const std::string loose = folded(recognised);
    for (const std::string& t : texts) {
      EXPECT_NE(loose.find(folded(t)), std::string::npos) << "\"" << t << "\" not in:\n"
                                                          << recognised;
    }
  }
  void keepScreenshot(const std::string& png, const std::string& name) {
    // Does nothing unless the variable names a folder. The folder has to exist already, since
    // opening the stream doesn't create it.
    if (const char* folder = std::getenv("OSTREL_SCREENSHOT_DIR"); folder && *folder) {
      std::ofstream(fs::path(folder) / name, std::ios::binary) << png;
    }
  }

  // Members are destroyed in reverse order: the probe goes before the server it talks to, and the
  // home folder goes last. Helpers are locals of the test bodies, so they are gone before any of
  // these.
  TemporaryHome home;
  XvfbServer server;
  std::unique_ptr<XDisplayProbe> probe;
};

TEST_F(HelperAppTest, ShowsTheOnboardingWindowForTheReferenceBundle) {
  // Taken before the helper is started, so both times below include the start of the process.
  const auto started = std::chrono::steady_clock::now();
  auto helper = startHelper({"--channel", "staging"});
  const auto window = probe->waitForWindowOf(helper->pid(), 20s);
  ASSERT_TRUE(window);
  const auto since = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started);
  };
  const auto shownAfter = since();
  // The first frame: the light ground covers what was black before the window drew itself.
  EXPECT_TRUE(eventually([&] { return probe->brightness(window->id).value_or(0) > 0.5; }, 20s));
  const auto drawnAfter = since();
  // Recorded in the test report for comparison between runs. No limit is set on these times beyond
  // the 20 second waits.
  RecordProperty("windowShownMs", static_cast<int>(shownAfter.count()));
  RecordProperty("firstFrameMs", static_cast<int>(drawnAfter.count()));
  std::printf("window mapped %lld ms and first frame drawn %lld ms after start\n",
              static_cast<long long>(shownAfter.count()),
              static_cast<long long>(drawnAfter.count()));

  EXPECT_EQ(window->title, "Welcome to Ostrel");
  EXPECT_EQ(window->width, 1040);
  EXPECT_EQ(window->height, 720);
  // Centred on the screen (the frame's title bar shifts it a little).
  EXPECT_NEAR(window->x + window->width / 2, probe->screenWidth() / 2, 40);
  EXPECT_NEAR(window->y + window->height / 2, probe->screenHeight() / 2, 40);
  // Focus comes from the window manager and may follow the mapping of the window, so it is waited
  // for.
  EXPECT_TRUE(eventually([&] { return probe->activeWindow() == window->id; }, 5s));

  // The count before "required permissions on" is left open here; the test with a chosen snapshot
  // checks it.
  const std::vector<std::pair<Area, std::vector<std::string>>> checks{
      {progressLine(*window), {"required permissions on"}},
      {titleBlock(*window), {"Give Ostrel the access it needs."}},
      {permissionList(*window), {"Screen Recording", "Camera"}},
      {continueButton(*window), {"Continue for now"}},
      {settingsButton(*window), {"Open System Settings"}},
  };
  const std::string text = waitForTexts(*window, checks);
  // The text of all areas was joined, so this asks whether each text was read somewhere, not in
  // which area.
  for (const auto& [area, texts] : checks) expectTexts(text, texts);
  keepScreenshot(capturePlainPNG(window->id), "onboarding-light.png");
  EXPECT_GT(brightness(window->id), 0.7);

  EXPECT_NE(log(Channel::staging)
                .find("permissions onboarding helper starting channel=staging pid=" +
                      std::to_string(helper->pid())),
            std::string::npos);
}

TEST_F(HelperAppTest, DarkAppearanceAndAChosenSnapshot) {
  // The chosen snapshot makes the count and the closing words predictable, whatever the machine
  // running the test has granted.
  const fs::path bundle = fakeBundle(allRequiredGranted);
  auto helper = startHelper({"--app-bundle", bundle.string(), "--main-executable",
                             (bundle / "Contents/MacOS/Ostrel").string()},
                            bundleHelper, "Adwaita:dark");
  const auto window = probe->waitForWindowOf(helper->pid(), 20s);
  ASSERT_TRUE(window);
  const std::vector<std::pair<Area, std::vector<std::string>>> checks{
      {progressLine(*window), {"5 of 5 required permissions on"}},
      {detailPanel(*window), {"ready"}},
      {footerLine(*window), {"Ostrel opens next."}},
      {continueButton(*window), {"Continue to Ostrel"}},
  };
  const std::string text = waitForTexts(*window, checks);
  for (const auto& [area, texts] : checks) expectTexts(text, texts);
  keepScreenshot(capturePlainPNG(window->id), "onboarding-dark.png");
  EXPECT_LT(brightness(window->id), 0.3);
}

TEST_F(HelperAppTest, AGrantThatDidNotTakeSaysWhyUnderThePermission) {
  // Nothing is granted, so there is something to ask for. The message holds double quotes, which
  // is fine inside the script's single quotes.
  const fs::path bundle = fakeBundle(
      R"({"screenRecording":false,"accessibility":false,"keyboardPost":false,"keyboardListen":false,"microphone":false,"camera":false,"calendar":false})",
      "Ostrel: microphone: no PipeWire or PulseAudio socket; join the \"audio\" group");
  auto helper = startHelper({"--app-bundle", bundle.string(), "--main-executable",
                             (bundle / "Contents/MacOS/Ostrel").string()});
  const auto window = probe->waitForWindowOf(helper->pid(), 20s);
  ASSERT_TRUE(window);
  // Waits until the first status answer is on screen, so that the button is looked for in a
  // settled window.
  waitForTexts(*window, {{detailPanel(*window), {"Not granted yet"}}});

  // The microphone is chosen first; its grant button is found where the window shows it.
  std::optional<std::pair<int, int>> button;
  // A reading may miss the button, so the window is captured and read again, up to four times.
  for (int attempt = 0; attempt < 4 && !button; ++attempt) {
    const std::string png = capturePlainPNG(window->id);
    // The whole window is read at its own size, so that the rectangles are fractions of the window
    // and turn directly into a place to click.
    const auto report = FocusedWindowOCRService::recognizeEncodedImageReport(
                            std::vector<std::uint8_t>(png.begin(), png.end()), 1.0, 60'000)
                            .get();
    if (!report.context) continue;
    std::size_t line = 0;
    // Walks the text line by line with line as the matching index into lineRects. After the last
    // line start is one past the size, which ends the loop.
    for (std::size_t start = 0; start <= report.context->text.size(); ++line) {
      // The last line has no line break after it; find then gives npos, and min brings that down
      // to the end of the text.
      const std::size_t end =
          std::min(report.context->text.find('\n', start), report.context->text.size());
      const auto& rect = report.context->lineRects.at(line);
      // A line without a rectangle can't be clicked, so it is passed over even if its words match.
      // A rectangle at x 0.5, y 0.25, 0.2 wide and 0.05 high puts the click near 0.6 × 1040 = 624
      // across and 0.725 × 720 = 522 down.
      if (folded(report.context->text.substr(start, end - start)).find("grantaccess") !=
              std::string::npos &&
          rect) {
        // The rectangle's origin is the image's bottom-left corner.
        button = {static_cast<int>((rect->x + rect->width / 2) * window->width),
                  static_cast<int>((1 - rect->y - rect->height / 2) * window->height)};
        // Leaves only the walk over the lines; the outer loop ends because button is now set.
        break;
      }
      start = end + 1;
    }
  }
  ASSERT_TRUE(button) << "no \"Grant access\" button was read";
  // The button's place is relative to the window, while the click takes screen coordinates, so the
  // window's position is added.
  probe->click(window->x + button->first, window->y + button->second);

  const std::string text =
      waitForTexts(*window, {{detailPanel(*window), {"PipeWire", "audio", "group"}}});
  // The expected texts are split around the quoted word, so they don't depend on how the quote
  // marks are read.
  expectTexts(text, {"no PipeWire or PulseAudio socket", "join the", "audio", "group"});
  keepScreenshot(capturePlainPNG(window->id), "onboarding-grant-reason.png");
}

TEST_F(HelperAppTest, DuplicateActivatesTheFirstAndAnotherChannelRunsBeside) {
  auto first = startHelper({"--channel", "staging"});
  const auto firstWindow = probe->waitForWindowOf(first->pid(), 20s);
  ASSERT_TRUE(firstWindow);
  const fs::path stagingLock = OstrelPermissionsHelperSupport::pidURL(Channel::staging);
  // The lock holds the pid of the running helper and a line break, which the duplicate's log line
  // below is matched against.
  EXPECT_EQ(readFile(stagingLock), std::to_string(first->pid()) + "\n");

  auto production = startHelper({"--channel", "production"});
  const auto productionWindow = probe->waitForWindowOf(production->pid(), 20s);
  ASSERT_TRUE(productionWindow);
  // The production window has to be in front first. Otherwise the staging window might still be
  // active from its own start, and the check after the duplicate would prove nothing.
  EXPECT_TRUE(eventually([&] { return probe->activeWindow() == productionWindow->id; }, 5s));
  std::this_thread::sleep_for(500ms);  // let the new window's own activation settle

  auto duplicate = startHelper({"--channel", "staging"});
  // A duplicate ends normally with 0 once it has handed over to the running helper.
  EXPECT_EQ(duplicate->waitForExit(20s), 0);
  // The duplicate runs on the same channel, so its line is in the staging log and names the first
  // helper's pid.
  EXPECT_NE(log(Channel::staging)
                .find("existing helper instance pid=" + std::to_string(first->pid()) +
                      "; activating and exiting duplicate"),
            std::string::npos)
      << log(Channel::staging);
  // The running helper came to the front; both keep running.
  EXPECT_TRUE(eventually([&] { return probe->activeWindow() == firstWindow->id; }, 5s));
  EXPECT_TRUE(first->running());
  EXPECT_TRUE(production->running());
  EXPECT_FALSE(probe->windowOf(duplicate->pid()));
}

TEST_F(HelperAppTest, ClosingTheWindowQuitsAndDeletesTheLock) {
  // The helper below gets no channel argument, so it runs on development and this is its lock.
  const fs::path lock = OstrelPermissionsHelperSupport::pidURL(Channel::development);
  auto helper = startHelper({});
  const auto window = probe->waitForWindowOf(helper->pid(), 20s);
  ASSERT_TRUE(window);
  EXPECT_TRUE(fs::exists(lock));

  probe->close(window->id);
  // The lock is looked at only after the process has ended, so its removal can't race with the
  // check.
  EXPECT_EQ(helper->waitForExit(20s), 0);
  EXPECT_FALSE(fs::exists(lock));

  // The next helper takes the lock.
  auto next = startHelper({});
  EXPECT_TRUE(probe->waitForWindowOf(next->pid(), 20s));
  // The file must name the new process, so a lock left over from the first helper would not pass.
  EXPECT_EQ(readFile(lock), std::to_string(next->pid()) + "\n");
}

TEST_F(HelperAppTest, ContinueLaunchesTheMainExecutableOnceAndQuits) {
  const fs::path bundle = fakeBundle(allRequiredGranted);
  const std::string executable = (bundle / "Contents/MacOS/Ostrel").string();
  auto helper = startHelper({"--app-bundle", bundle.string(), "--main-executable", executable});
  const auto window = probe->waitForWindowOf(helper->pid(), 20s);
  ASSERT_TRUE(window);
  // Key presses go to the focused window, so the helper's window is brought forward first.
  probe->activate(window->id);
  probe->pressKey(returnKey);
  // The second press may arrive while the helper is already quitting, and must not start the
  // application again.
  probe->pressKey(returnKey);
  EXPECT_EQ(helper->waitForExit(20s), 0);

  // The launched program runs apart from the helper and may write its line after the helper has
  // ended, so the file is waited for.
  EXPECT_TRUE(eventually([&] { return fs::exists(launches()); }, 5s));
  // Gives a second launch time to show up. The script appends a line for each start, so the exact
  // comparison below fails if there were two.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(readFile(launches()), "--from-permissions-helper\n");
  const std::string lines = log(Channel::development);
  EXPECT_NE(lines.find("launched main app bundle=" + bundle.string() + " pid="), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("; helper exiting"), std::string::npos);
  // Leaving through the continue button removes the lock too, as closing the window does.
  EXPECT_FALSE(fs::exists(OstrelPermissionsHelperSupport::pidURL(Channel::development)));
}

TEST_F(HelperAppTest, ContinueWithoutABundleLogsAndQuits) {
  // Outside any bundle nothing can be inferred: both paths stay empty.
  const fs::path loose = home.path() / "bin" / "OstrelPermissionsHelper";
  fs::create_directories(loose.parent_path());
  // The copy keeps the file's permission bits, so it can be run from its new place.
  fs::copy_file(bundleHelper, loose);
  auto helper = startHelper({}, loose.string());
  const auto window = probe->waitForWindowOf(helper->pid(), 20s);
  ASSERT_TRUE(window);

  const std::vector<std::string> texts{"Check again", "refresh permission status"};
  // The same list is waited for and then checked, since waitForTexts gives up quietly.
  expectTexts(waitForTexts(*window, {{detailPanel(*window), texts}}), texts);

  probe->activate(window->id);
  probe->pressKey(returnKey);
  // The helper still ends with 0 when there is nothing to launch; the failure shows only in the
  // log line below.
  EXPECT_EQ(helper->waitForExit(20s), 0);
  EXPECT_NE(
      log(Channel::development).find("[ERROR] helper: app bundle missing; cannot launch Ostrel"),
      std::string::npos)
      << log(Channel::development);
  EXPECT_FALSE(fs::exists(launches()));
}

}  // namespace
}  // namespace ostrel::testing
