// The focused-window and Vireth pipelines end to end on a real X server: our test window's
// known lines read back in process, through a real OCR helper and through the command line.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "CaptureLog.h"
#include "CaptureWork.h"
#include "FocusedWindowPipeline.h"
#include "ImageCodec.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "Processes.h"
#include "TemporaryHome.h"
#include "TestWindowProcess.h"
#include "UnixListener.h"
#include "XvfbServer.h"
#include "ostrel/UniqueFd.h"

namespace {

using namespace FocusedWindowOCRService;
using ostrel::testing::characterErrorRate;
using ostrel::testing::TestWindowProcess;
using ostrel::testing::XvfbServer;
namespace x11 = ostrel::testing::x11;

// Tesseract misreads a character now and then; more than this means the wrong text.
constexpr double acceptableErrorRate = 0.05;
// Long enough that slow recognition on a busy machine does not end in a timeout. Tests about
// running out of time pass 1 ms instead.
constexpr std::int64_t generousLimitMs = 60'000;

using ostrel::testing::knownText;

std::vector<std::string> linesStartingWith(const std::string& prefix) {
  return ostrel::testing::capturedLogLinesStartingWith(prefix);
}

// Each test starts with a server and one active window showing the known text. The window is
// declared last, so its process ends before the server it is drawn on.
class X11Pipelines : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "Xvfb and openbox are needed (scripts/setup.sh)";
    server.exportDisplay();
    // Chosen afresh for this test's display, as a program starting on it would.
    setWindowSystem(nullptr);
    auto arguments = ostrel::testing::knownLineArguments();
    // The fixed size of 760 by 300 comes back in the log patterns, image sizes and box limits
    // below; a change here has to be made there too.
    for (const char* option : {"--width", "760", "--height", "300"}) arguments.push_back(option);
    // Started here and not as a plain member, because the process must inherit the DISPLAY
    // exported above.
    window = std::make_unique<TestWindowProcess>(arguments);
    ASSERT_TRUE(window->ready());
    // Without this the focused-window tests could find no frontmost application, or another one.
    ASSERT_TRUE(x11::activate(window->window()));
  }
  void TearDown() override {
    // Work from a call that ran out of time may still be running. It has to finish before the
    // recognizer is taken away and the server and home disappear.
    waitForCaptureWork();
    // The recognizer is set for the whole process, so one installed by a test would otherwise
    // serve the next test too.
    setRemoteImageRecognizer({});
  }

  ostrel::testing::TemporaryHome home;
  XvfbServer server{XvfbServer::Options{.width = 1280, .height = 900, .depth = 24}};
  std::unique_ptr<TestWindowProcess> window;
};

// A failed assertion leaves only this helper and not the calling test; it protects the lines below
// from an empty context.
void expectKnownLines(const std::optional<FocusedWindowContext>& context) {
  ASSERT_TRUE(context.has_value());
  // The rate must stay under 0.05, so in a text of 100 characters at most 4 may be wrong.
  EXPECT_LT(characterErrorRate(context->text, knownText()), acceptableErrorRate) << context->text;
  EXPECT_EQ(context->lineRects.size(), ostrel::testing::knownLines().size()) << context->text;
}

TEST_F(X11Pipelines, TheFocusedWindowIsReadInProcessAtScaleOneAndTwo) {
  struct Case {
    int dpi;
    std::string scale;
  };
  for (const Case& c : {Case{96, "1.00"}, Case{192, "2.00"}}) {
    x11::setXftDpi(c.dpi);
    // Waiting for the result in each round makes sure that the scale isn't changed while a capture
    // is still under way.
    expectKnownLines(recognizeFocusedWindowContext(generousLimitMs).get());
  }
  auto lines = linesStartingWith("focused-window OCR captured ");
  ASSERT_EQ(lines.size(), 2u);
  // Parts that vary from run to run are left open. The size is the same at both scales, because
  // the pixels captured don't change; the point scale is therefore checked on its own below.
  const std::string line =
      "[INFO] tavik: focused-window OCR captured app=OstrelTestWindow chars=# spatialLines=4 "
      "recognizer=* accurateAttempts=# errorDomain=* errorCode=# image=760x300 pointScale=* "
      "path=local captureMs=# recognitionMs=# totalMs=# visionState=*";
  for (const auto& text : lines) EXPECT_TRUE(ostrel::testing::lineMatches(text, line)) << text;
  EXPECT_NE(lines[0].find("pointScale=1.00"), std::string::npos);
  EXPECT_NE(lines[1].find("pointScale=2.00"), std::string::npos);
}

TEST_F(X11Pipelines, TheFocusedWindowIsReadThroughARunningHelper) {
  ostrel::testing::ChildProcess helper(
      ostrel::testing::program(OSTREL_OCR_HELPER, {"--channel", "development"}));
  const auto socket = OstrelOCRHelperSupport::socketURL(ostrel::Channel::development);
  // The socket appears once the helper listens. 400 rounds of 50 ms give it about 20 seconds, and
  // the assertion after the loop reports a helper that never got there.
  for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(socket));
  // Set only after the socket exists, so the request below finds someone listening. TearDown
  // removes it again.
  setRemoteImageRecognizer(
      OstrelOCRHelperSupport::ocrHelperImageRecognizer(ostrel::Channel::development));

  auto text = recognizeFocusedWindowText(generousLimitMs).get();
  ASSERT_TRUE(text.has_value());
  EXPECT_LT(characterErrorRate(*text, knownText()), acceptableErrorRate) << *text;
  auto lines = linesStartingWith("focused-window OCR captured ");
  ASSERT_EQ(lines.size(), 1u);
  // The path is the real proof, since correct text alone could also have been read in process. The
  // spaces at both ends make sure that whole fields match.
  EXPECT_NE(lines[0].find(" image=760x300 pointScale=1.00 path=helper "), std::string::npos)
      << lines[0];
}

// Running out of time gives no context and no error, just one log line. It already names the
// application, so the target was found before the limit struck.
TEST_F(X11Pipelines, OneMillisecondIsNotEnough) {
  EXPECT_FALSE(recognizeFocusedWindowContext(1).get().has_value());
  EXPECT_EQ(linesStartingWith("focused-window OCR timed out "),
            std::vector<std::string>{
                "[INFO] tavik: focused-window OCR timed out app=OstrelTestWindow timeout=1ms "
                "recognizer=none accurateAttempts=unknown errorDomain=timeout errorCode=0"});
}

TEST_F(X11Pipelines, AProcessWithoutWindowsHasNothingToCapture) {
  auto outcome = runCaptureAndOCR(Target{::getpid(), "Tests"}, generousLimitMs, {});
  // Finding nothing to capture counts as success without a result; an error here would mean that
  // the window system itself failed.
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
  auto capture = captureVirethWindowContext(::getpid(), "Tests", 1000).get();
  EXPECT_FALSE(capture.has_value());
  // Each pipeline reports the missing window once, under its own category and in its own words. No
  // further line from the capture beneath them may appear.
  EXPECT_EQ(ostrel::testing::capturedLogLines(),
            (std::vector<std::string>{
                "[INFO] tavik: focused-window OCR found no capturable window app=Tests",
                "[INFO] vireth: Vireth Context found no capturable window app=Tests"}));
}

TEST_F(X11Pipelines, TheVirethCaptureKeepsThePngAndReadsItsText) {
  // The time before and after the call brackets the capture, so the time stamp can be checked
  // without knowing it exactly.
  const auto before = std::chrono::system_clock::now();
  auto capture = captureVirethWindowContext(window->pid(), "TestWindow", generousLimitMs).get();
  const auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(capture.has_value());
  EXPECT_EQ(capture->pixelWidth, 760);
  EXPECT_EQ(capture->pixelHeight, 300);
  EXPECT_EQ(capture->pointPixelScale, 1.0);
  EXPECT_GE(capture->capturedAt, before);
  EXPECT_LE(capture->capturedAt, after);
  // Decoding proves that the stored bytes are a complete picture of the stated size, and not just
  // that some bytes are present.
  auto decoded = decodePNG(capture->pngData);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width(), 760);
  EXPECT_EQ(decoded->height(), 300);
  ASSERT_TRUE(capture->ocrText.has_value());
  EXPECT_LT(characterErrorRate(*capture->ocrText, knownText()), acceptableErrorRate);

  // Recognition out of time: the image all the same, without text. (The scan may also see its
  // passed deadline and give up before the timer fires: a report without text, no failure.)
  auto hurried = captureVirethWindowContext(window->pid(), "TestWindow", 1).get();
  // Fatal, because losing the image along with the text is the very thing that must not happen,
  // and the lines below read from it.
  ASSERT_TRUE(hurried.has_value());
  EXPECT_FALSE(hurried->ocrText.has_value());
  EXPECT_EQ(hurried->pixelWidth, 760);
  EXPECT_TRUE(decodePNG(hurried->pngData).has_value());
  // Both calls must leave a summary. The second one is the hurried capture, whose line says that
  // no characters and no recognizer were involved.
  auto summaries = linesStartingWith("Vireth Context captured app=TestWindow image=760x300 ");
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_NE(summaries[1].find(" ocrChars=0 recognizer=none "), std::string::npos) << summaries[1];
  // Running out of time must not be reported as a failed recognition.
  EXPECT_TRUE(linesStartingWith("Vireth Context OCR failed ").empty());
}

TEST_F(X11Pipelines, TheCommandLineToolReadsTheFocusedWindowAndSavesAWindow) {
  // If the tool can't be started, the default result takes its place, and its output then fails
  // the JSON check; nothing empty is dereferenced.
  auto focused = ostrel::testing::runProcess(
                     OSTREL_OCR_TOOL, {"focused", "--local", "--json", "--timeout-ms", "60000"})
                     .value_or(ostrel::testing::FinishedProcess{});
  EXPECT_EQ(focused.exitStatus, 0);
  // With false as the last argument the parser returns a discarded value for bad input and does
  // not throw. The object check catches that and prints the raw output.
  auto reading = nlohmann::json::parse(focused.standardOutput, nullptr, false);
  ASSERT_TRUE(reading.is_object()) << focused.standardOutput;
  EXPECT_LT(characterErrorRate(reading["text"].get<std::string>(), knownText()),
            acceptableErrorRate)
      << focused.standardOutput;
  // The same form as every other reading: the capture's size, and each line's box in it.
  EXPECT_EQ(reading["image"]["width"], 760);
  EXPECT_EQ(reading["image"]["height"], 300);
  // Fatal because the first two lines are read by index below.
  ASSERT_EQ(reading["lines"].size(), ostrel::testing::knownLines().size());
  for (const auto& line : reading["lines"]) {
    // Left edge plus width may reach 760 but not pass it, which shows that the boxes are in pixels
    // of the captured image and lie inside it.
    EXPECT_LE(line["box"]["x"].get<int>() + line["box"]["width"].get<int>(), 760) << line;
    EXPECT_LE(line["box"]["y"].get<int>() + line["box"]["height"].get<int>(), 300) << line;
  }
  // The first line must lie above the second, so the lines come in reading order from top to
  // bottom.
  EXPECT_LT(reading["lines"][0]["box"]["y"].get<int>(), reading["lines"][1]["box"]["y"].get<int>());

  const auto png = home.path() / "window.png";
  // This local result hides the fixture's member of the same name, so the test window is reached
  // through this->window.
  auto window =
      ostrel::testing::runProcess(OSTREL_OCR_TOOL,
                                  {"window", "--pid", std::to_string(this->window->pid()), "--png",
                                   png.string(), "--json", "--local", "--timeout-ms", "60000"})
          .value_or(ostrel::testing::FinishedProcess{});
  EXPECT_EQ(window.exitStatus, 0);
  auto json = nlohmann::json::parse(window.standardOutput, nullptr, false);
  ASSERT_TRUE(json.is_object()) << window.standardOutput;
  EXPECT_EQ(json["image"]["width"], 760);
  EXPECT_EQ(json["image"]["height"], 300);
  EXPECT_EQ(json["lines"].size(), ostrel::testing::knownLines().size());
  EXPECT_LT(characterErrorRate(json["text"].get<std::string>(), knownText()), acceptableErrorRate);
  std::ifstream file(png, std::ios::binary);
  // The extra parentheses around the first argument keep C++ from reading this line as the
  // declaration of a function.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  auto decoded = decodePNG(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width(), 760);

  // No helper running and no --local: the window was captured, and the helper is named.
  auto refused = ostrel::testing::runProcess(OSTREL_OCR_TOOL, {"focused", "--timeout-ms", "3000"})
                     .value_or(ostrel::testing::FinishedProcess{});
  // No helper was started in this test, and --json is left out, so the reason goes to standard
  // error and standard output stays empty.
  EXPECT_EQ(refused.exitStatus, 69);
  EXPECT_TRUE(refused.standardOutput.empty());
  EXPECT_NE(refused.standardError.find("OCR helper for channel development is not answering"),
            std::string::npos)
      << refused.standardError;
}

// Stands at the helper's socket: answers "ready" as a ready helper would, and takes each
// request with an image but its last byte, then closes: the client's read of the reply fails
// with a reset connection, as with a helper that crashed while reading.
class DroppingSocket {
 public:
  // Listening begins before the thread starts, so a client can connect as soon as the object
  // exists. If listening fails, no thread is started, and the test sees that through listening().
  explicit DroppingSocket(const std::filesystem::path& path) {
    listener_ = ostrel::testing::listenAt(path);
    listening_ = static_cast<bool>(listener_);
    if (listening_) thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  bool listening() const { return listening_; }

 private:
  // A stream socket may deliver less than asked for, so it reads on until count bytes are there: 4
  // bytes may come as 1 and then 3. The end of the stream or a read error gives false and leaves
  // the target string untouched; a count of zero succeeds at once.
  static bool readExactly(int fd, std::size_t count, std::string* into = nullptr) {
    std::string bytes(count, '\0');
    for (std::size_t got = 0; got < count;) {
      const ssize_t n = ::read(fd, bytes.data() + got, count - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    if (into) *into = std::move(bytes);
    return true;
  }
  static std::size_t bigEndian(const std::string& four) {
    std::size_t value = 0;
    // The first byte is the most significant: 0, 0, 1, 2 gives 258. The cast keeps bytes from 0x80
    // up from being extended as negative numbers.
    for (const char c : four) value = value << 8 | static_cast<unsigned char>(c);
    return value;
  }
  void serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd waiting{listener_.get(), POLLIN, 0};
      // Waits at most 50 ms at a time, so that a stop request is noticed soon even when no client
      // comes.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      // The client belongs to one round of the loop and is closed at its end, on every continue as
      // well.
      ostrel::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      std::string length, header;
      // The order matters: the length has to be read before it can say how long the header is. A
      // client that leaves early is dropped and the next one awaited.
      if (!client || !readExactly(client.get(), 4, &length) ||
          !readExactly(client.get(), bigEndian(length), &header))
        continue;
      const auto json = nlohmann::json::parse(header, nullptr, false);
      // A request without an image count is taken for the question whether the helper is ready,
      // and gets the answer below.
      const std::size_t image = json.is_object() ? json.value("pngByteCount", 0) : 0;
      if (image == 0) {
        const std::string reply = R"({"v":2,"ok":true,"ready":true,"state":"accurateReady"})";
        // The length in front has four bytes, of which only the last is filled in. This reply has
        // 54 characters, so 0, 0, 0, 54 is right; one of 256 or more would need the other bytes.
        const std::string frame = std::string{0, 0, 0, static_cast<char>(reply.size())} + reply;
        [[maybe_unused]] const ssize_t written = ::write(client.get(), frame.data(), frame.size());
        continue;
      }
      // Takes the four length bytes of the image and then all but one of its bytes. The byte left
      // unread is what makes the close reach the client as a reset and not as an ordinary end of
      // the stream.
      if (!readExactly(client.get(), 4) || !readExactly(client.get(), image - 1)) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last byte arrives
    }
  }

  ostrel::UniqueFd listener_;
  bool listening_ = false;
  // Declared last so that it is destroyed first: its destructor asks the loop to stop and joins it
  // while the listener is still open.
  std::jthread thread_;
};

TEST_F(X11Pipelines, TheCommandLineToolSaysWhyTheHelperCouldNotRead) {
  // The window is captured; then the helper's side decides the ending.
  struct Case {
    const char* name;
    // Returns whatever has to stay alive during the case. A shared_ptr<void> can hold the dropping
    // socket as well as a child process and still destroys each one correctly.
    std::function<std::shared_ptr<void>()> arrange;
    int status;
    std::string word;
  };
  const auto socket = OstrelOCRHelperSupport::socketURL(ostrel::Channel::development);
  const Case cases[] = {
      {"a helper that drops the request",
       [&]() -> std::shared_ptr<void> {
         auto dropping = std::make_shared<DroppingSocket>(socket);
         EXPECT_TRUE(dropping->listening());
         return dropping;
       },
       69, "helper_unavailable"},
      {"a poisoned helper that finds no text",
       [&]() -> std::shared_ptr<void> {
         // Uses the helper's test build, where an environment variable selects the recognizer that
         // fails.
         auto helper = std::make_shared<ostrel::testing::ChildProcess>(
             ostrel::testing::program(OSTREL_OCR_HELPER_TEST_BUILD, {"--channel", "development"},
                                      {{"OSTREL_TEST_ENGINE", "poisoned-recognizer"}}));
         // Its warm-up has failed once "ready" says so.
         for (int i = 0; i < 200; ++i) {
           auto ready = ostrel::testing::runProcess(OSTREL_OCR_TOOL, {"ready"});
           if (ready && ready->standardOutput.find("state=poisoned") != std::string::npos) break;
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
         return helper;
       },
       75, "poisoned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept for both commands and released at the end of the round, so the next case can take over
    // the same socket path.
    const auto arranged = c.arrange();
    // Each command becomes a std::string, so the comparison with "window" below compares text and
    // not pointers.
    for (const std::string command : {"focused", "window"}) {
      SCOPED_TRACE(command);
      std::vector<std::string> arguments{command, "--json", "--timeout-ms", "20000"};
      // "focused" finds the active window by itself; "window" has to be told the process.
      if (command == "window")
        arguments.insert(arguments.end(), {"--pid", std::to_string(window->pid())});
      auto run = ostrel::testing::runProcess(OSTREL_OCR_TOOL, arguments)
                     .value_or(ostrel::testing::FinishedProcess{});
      EXPECT_EQ(run.exitStatus, c.status) << run.standardError;
      auto json = nlohmann::json::parse(run.standardOutput, nullptr, false);
      ASSERT_TRUE(json.is_object()) << run.standardOutput;
      // The failure, alone or inside what "window" captured.
      const auto& failure = json["error"].is_object() ? json["error"] : json;
      ASSERT_TRUE(failure.is_object()) << run.standardOutput;
      EXPECT_EQ(failure["error"], c.word) << run.standardOutput;
    }
  }
}

TEST_F(X11Pipelines, TheCommandLineToolNamesWhyAWindowCannotBeRead) {
  // A process without any window, and the test window once minimised.
  ostrel::testing::ChildProcess windowless(ostrel::testing::program("/bin/sleep", {"60"}));
  struct Case {
    std::string pid;
    // Run right before its case and not when the table is built, so the test window is minimised
    // only when its turn comes.
    std::function<void()> arrange;
    std::string word;
  };
  const Case cases[] = {
      {"999999", [] {}, "no_such_process"},
      {std::to_string(windowless.pid()), [] {}, "no_window"},
      {std::to_string(window->pid()), [&] { ASSERT_TRUE(x11::minimise(window->window())); },
       "window_minimized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    c.arrange();
    // No helper runs: the cause shows before any recognition would need one.
    auto run = ostrel::testing::runProcess(OSTREL_OCR_TOOL, {"window", "--pid", c.pid, "--json"})
                   .value_or(ostrel::testing::FinishedProcess{});
    // All three causes share one exit status; only the word in the JSON tells them apart.
    EXPECT_EQ(run.exitStatus, 3) << run.standardError;
    auto json = nlohmann::json::parse(run.standardOutput, nullptr, false);
    ASSERT_TRUE(json.is_object()) << run.standardOutput;
    EXPECT_EQ(json["error"], c.word);
    EXPECT_EQ(json["ok"], false);
  }
}

TEST(X11PipelinesWithoutDisplay, EverythingEndsInItsLineAndNothing) {
  ostrel::testing::TemporaryHome home;
  ::unsetenv("DISPLAY");
  // With no display there is no frontmost application, so this call ends before any capture. The
  // two calls after it name their process and get as far as the permission check.
  EXPECT_FALSE(recognizeFocusedWindowContext(1000).get().has_value());
  auto outcome = runCaptureAndOCR(Target{4242, "Editor"}, 1000, {});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
  EXPECT_FALSE(captureVirethWindowContext(4242, "Mail", 1000).get().has_value());
  // All work must be finished before the log is read, or a late line could be missing.
  waitForCaptureWork();
  // One line from the first call, then two from each of the others: the capture's reason, followed
  // by the pipeline's own statement. The Vireth pipeline writes its last line under its own
  // category, though the reason above it comes from the shared capture.
  EXPECT_EQ(ostrel::testing::capturedLogLines(),
            (std::vector<std::string>{
                "[DEBUG] tavik: focused-window OCR skipped - no frontmost app",
                "[INFO] tavik: focused-window OCR skipped - screen recording permission denied",
                "[INFO] tavik: focused-window OCR found no capturable window app=Editor",
                "[INFO] tavik: focused-window OCR skipped - screen recording permission denied",
                "[INFO] vireth: Vireth Context found no capturable window app=Mail"}));
}

}  // namespace
