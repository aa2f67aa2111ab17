// The Wayland backend against peers that misbehave: a compositor socket that accepts and
// never answers, or answers garbage, and a session bus whose portal never answers or is not
// there. Every call ends with its budget; the pipeline ends in its specified lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CaptureLog.h"
#include "CaptureWork.h"
#include "CompositorAdapter.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "PortalScreenshot.h"
#include "Processes.h"
#include "ScreenCaptureAccess.h"
#include "SwayIpc.h"
#include "TemporaryHome.h"
#include "UnixListener.h"
#include "WaylandWindowSystem.h"
#include "ostrel/UniqueFd.h"

namespace {

using namespace ostrel::ocr::wayland;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Turns a duration into a fixed deadline that starts running when this is called. Build it in the
// call it belongs to; a budget made earlier has already lost time. Without a stop token, only the
// deadline can end the wait.
WindowSystemBudget budgetOf(std::chrono::milliseconds limit, std::stop_token stop = {}) {
  return {ostrel::bootDeadlineAfter(limit.count()), stop};
}

// Whether the portal path would be taken (no compositor copy in play).
bool portalScreenshotAllowed(const WindowSystemBudget& budget) {
  // Any answer other than the portal path counts as not allowed, including one reached because the
  // budget ran out.
  return ostrel::desktop::wayland::screenPath(false, {budget.deadline, budget.stop}) ==
         ostrel::desktop::wayland::ScreenPath::portal;
}

// A Unix socket that accepts connections and answers each request the way it is told.
class FakeSwayPeer {
 public:
  // All four read the request first. silent then keeps the connection open without a word, garbage
  // sends a header with the wrong magic, outsized announces a reply that is too long, and recorded
  // plays a small, valid session.
  enum class Behaviour { silent, garbage, outsized, recorded };

  // The socket is listening before the thread starts, so a test can connect as soon as the
  // constructor returns. If listening fails, path() is empty, which a test can assert on.
  explicit FakeSwayPeer(Behaviour behaviour) : behaviour_(behaviour) {
    path_ = (home_.path() / "sway-ipc.sock").string();
    listener_ = ostrel::testing::listenAt(path_);
    if (!listener_) path_.clear();
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag is set, then shutting down the listening socket wakes the thread
  // blocked in accept4, and only then can join return. Destroying the thread while it is still
  // joinable would end the whole process.
  ~FakeSwayPeer() {
    done_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  const std::string& path() const { return path_; }

 private:
  // Handles one connection at a time and one request on each; the client's descriptor closes at
  // the end of its round unless it is held.
  void serve() {
    std::vector<ostrel::UniqueFd> held;  // silent: kept open, never answered
    while (!done_) {
      ostrel::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      // A failed accept ends the thread, and this is how the destructor's shutdown gets it out of
      // the loop.
      if (!client) return;
      std::uint8_t header[swayIpcHeaderSize];
      if (::recv(client.get(), header, sizeof header, MSG_WAITALL) != sizeof header) continue;
      auto request = decodeSwayHeader(header);
      if (!request) continue;
      std::string payload(request->length, '\0');
      // The payload is read before answering, because closing a socket with unread input can give
      // the other side a reset in place of the reply.
      if (request->length) ::recv(client.get(), payload.data(), payload.size(), MSG_WAITALL);
      std::vector<std::uint8_t> reply;
      switch (behaviour_) {
        // The continue belongs to the while loop, so nothing is sent. Moving the client into held
        // keeps it open; if it closed here, the caller would see the end of the stream instead of
        // having to wait.
        case Behaviour::silent: held.push_back(std::move(client)); continue;
        case Behaviour::garbage:
          // Fourteen bytes, a full header's worth, so it is the wrong magic that gets refused and
          // not a short read.
          reply = {'n', 'o', 't', ' ', 's', 'w', 'a', 'y', '!', 0, 0, 0, 0, 0};
          break;
        case Behaviour::outsized: {
          // Starts as a correct frame with an empty payload, then has its length overwritten. The
          // field sits at offset 6, right after the six-byte magic "i3-ipc".
          reply = encodeSwayFrame(request->type, "");
          // One byte above the limit, the smallest length that has to be refused.
          const std::uint32_t huge = maxSwayReplyBytes + 1;
          std::memcpy(reply.data() + 6, &huge, 4);
          break;
        }
        case Behaviour::recorded:
          // The reply repeats the request's type. A tree request gets the window tree and every
          // other type gets the output list, which is enough for the adapter to put a window on
          // its output.
          reply = encodeSwayFrame(
              request->type,
              request->type == static_cast<std::uint32_t>(SwayMessage::getTree)
                  ? R"({"type":"root","nodes":[{"type":"output","name":"HEADLESS-1","nodes":[
                      {"type":"workspace","nodes":[{"id":8,"type":"con","app_id":"foot",
                      "pid":4102,"visible":true,"focused":true,
                      "rect":{"x":10,"y":20,"width":640,"height":400}}]}]}]})"
                  : R"([{"name":"HEADLESS-1","active":true,"scale":2,
                      "rect":{"x":0,"y":0,"width":1280,"height":800}}])");
          break;
      }
      ::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }

  Behaviour behaviour_;
  ostrel::testing::TemporaryHome home_;
  std::string path_;
  ostrel::UniqueFd listener_;
  // Written by the destructor on the test's thread and read by the serving thread, hence atomic.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(SwayIpcPeers, ASilentCompositorCostsTheBudgetAndNoMore) {
  FakeSwayPeer peer(FakeSwayPeer::Behaviour::silent);
  ASSERT_FALSE(peer.path().empty());
  const auto start = Clock::now();
  auto reply = swayRequest(peer.path(), SwayMessage::getTree, "", budgetOf(300ms));
  const auto took = Clock::now() - start;
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), errorCode(OCRError::timedOut));
  // The lower bound shows that the call really waited and did not fail early; it leaves 50 ms for
  // timer differences. The upper bound is wide, so a busy machine does not fail the test.
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 3s);

  // A stop request ends the wait long before its deadline.
  std::stop_source stop;
  // swayRequest blocks the test's thread, so the stop has to come from another one.
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  const auto stopStart = Clock::now();
  // With a deadline 60 s away, an answer within 3 s can only come from the stop request. It is
  // reported as a cancellation, distinct from the timeout above.
  auto stopped =
      swayRequest(peer.path(), SwayMessage::getTree, "", budgetOf(60s, stop.get_token()));
  // Joined before the assertions: a failing ASSERT returns from the test, and a thread still
  // joinable at that point would terminate the process.
  stopper.join();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), cancellationError());
  EXPECT_LT(Clock::now() - stopStart, 3s);
}

// Two kinds of error are kept apart. A compositor that was reached but answered badly gives
// captureFailed; a socket path that is missing or empty gives displayUnavailable.
TEST(SwayIpcPeers, GarbledMissingAndOutsizedAnswersAreErrors) {
  FakeSwayPeer garbage(FakeSwayPeer::Behaviour::garbage);
  FakeSwayPeer outsized(FakeSwayPeer::Behaviour::outsized);
  EXPECT_EQ(swayRequest(garbage.path(), SwayMessage::getTree, "", budgetOf(5s)).error(),
            errorCode(WindowCaptureError::captureFailed));
  EXPECT_EQ(swayRequest(outsized.path(), SwayMessage::getTree, "", budgetOf(5s)).error(),
            errorCode(WindowCaptureError::captureFailed));
  EXPECT_EQ(swayRequest("/nonexistent/sway.sock", SwayMessage::getTree, "", budgetOf(5s)).error(),
            errorCode(WindowCaptureError::displayUnavailable));
  EXPECT_EQ(swayRequest("", SwayMessage::getTree, "", budgetOf(5s)).error(),
            errorCode(WindowCaptureError::displayUnavailable));
}

TEST(SwayIpcPeers, TheFocusedViewIsTheFrontmostApplication) {
  FakeSwayPeer peer(FakeSwayPeer::Behaviour::recorded);
  WaylandWindowSystem system(makeSwayAdapter(peer.path()));
  auto frontmost = system.frontmostApplication({});
  ASSERT_TRUE(frontmost.has_value());
  EXPECT_EQ(frontmost->processID, 4102);
  EXPECT_EQ(frontmost->localizedName, "foot");
  auto windows = system.shareableWindows(false, true, {});
  ASSERT_TRUE(windows.has_value());
  ASSERT_EQ(windows->size(), 1u);
  // This reply has no window_rect, so the frame is the view's rect unchanged.
  EXPECT_EQ((*windows)[0].frame, (WindowRect{10, 20, 640, 400}));
  const WindowContentInfo info = system.contentInfo((*windows)[0], {});
  EXPECT_EQ(info.pointPixelScale, 2.0f) << "the output's scale";
}

// The pipeline on a compositor that never answers and without a portal: the lookup ends with
// the call's budget and the specified line.
TEST(SwayIpcPeers, TheFocusedWindowPipelineEndsInNoFrontmostApp) {
  ostrel::testing::TemporaryHome home;
  FakeSwayPeer peer(FakeSwayPeer::Behaviour::silent);
  // The adapter talks to the silent peer, so the question for the frontmost application is where
  // the pipeline gets stuck.
  FocusedWindowOCRService::setWindowSystem(
      std::make_shared<WaylandWindowSystem>(makeSwayAdapter(peer.path())));
  const auto start = Clock::now();
  EXPECT_FALSE(FocusedWindowOCRService::recognizeFocusedWindowContext(400).get().has_value());
  EXPECT_LT(Clock::now() - start, 5s);
  // Work still running may be using the window system, so it is waited for before the window
  // system is removed and the peer goes away.
  FocusedWindowOCRService::waitForCaptureWork();
  FocusedWindowOCRService::setWindowSystem(nullptr);
  // Compares the whole log, so an additional line, such as one about the timeout itself, would
  // fail here.
  EXPECT_EQ(
      ostrel::testing::capturedLogLines(),
      std::vector<std::string>{"[DEBUG] tavik: focused-window OCR skipped - no frontmost app"});
}

// A private session bus (dbus-daemon) for this test alone.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    address_ = "unix:path=" + (home_.path() / "bus").string();
    // No service folders: nothing is started on demand, so the portal is only what a test
    // puts there.
    const auto config = home_.path() / "bus.conf";
    // The policy lets any connection own any name, which is what allows a test to take the
    // portal's name for itself.
    std::ofstream(config) << "<busconfig><type>session</type><listen>" << address_
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n";
    daemon_ = std::make_unique<ostrel::testing::BackgroundProcess>(std::vector<std::string>{
        "/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config.string()});
    // The socket file is the sign that the daemon is ready. The wait lasts at most 200 x 20 ms,
    // about 4 s; if the file never shows up, the constructor still returns and running() reports
    // false.
    for (int i = 0; i < 200 && !std::filesystem::exists(home_.path() / "bus"); ++i)
      std::this_thread::sleep_for(20ms);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  bool running() const { return std::filesystem::exists(home_.path() / "bus"); }

 private:
  ostrel::testing::TemporaryHome home_;
  std::string address_;
  // Declared after home_ and so destroyed before it, while the folder with its socket and
  // configuration still exists.
  std::unique_ptr<ostrel::testing::BackgroundProcess> daemon_;
};

TEST(PortalPeers, WithoutAPortalTheAnswerIsNoAtOnce) {
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  const auto start = Clock::now();
  EXPECT_FALSE(portalScreenshotAllowed(budgetOf(20s)));
  auto shot = portalScreenshot(budgetOf(20s));
  ASSERT_FALSE(shot.has_value());
  EXPECT_EQ(shot.error(), errorCode(WindowCaptureError::displayUnavailable));
  // Both calls together must take under 10 s although each was allowed 20 s, so neither can have
  // waited out its budget.
  EXPECT_LT(Clock::now() - start, 10s) << "no waiting on a service that is not there";

  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  // Now the bus itself cannot be reached, and the answers are the same as for a bus without a
  // portal.
  EXPECT_FALSE(portalScreenshotAllowed(budgetOf(20s)));
  EXPECT_EQ(portalScreenshot(budgetOf(20s)).error(),
            errorCode(WindowCaptureError::displayUnavailable));
}

TEST(PortalPeers, APortalThatNeverAnswersCostsTheBudget) {
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  // Owns the portal's name and never reads a message.
  sd_bus* silent = nullptr;
  // Opens the bus named by DBUS_SESSION_BUS_ADDRESS, which PrivateSessionBus has just pointed at
  // its own daemon.
  ASSERT_GE(sd_bus_open_user(&silent), 0);
  // With the name owned, the bus delivers calls to this connection instead of answering that there
  // is no such service. The connection is never processed afterwards, so the caller is left
  // waiting.
  ASSERT_GE(sd_bus_request_name(silent, "org.freedesktop.portal.Desktop", 0), 0);

  const auto start = Clock::now();
  auto shot = portalScreenshot(budgetOf(400ms));
  const auto took = Clock::now() - start;
  ASSERT_FALSE(shot.has_value());
  EXPECT_EQ(shot.error(), errorCode(OCRError::timedOut));
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 4s);
  // A new, shorter budget, since the first one is spent. Silence counts as a no.
  EXPECT_FALSE(portalScreenshotAllowed(budgetOf(300ms)));
  // The connection stays open until here because closing it gives the name back, and the calls
  // above would then fail at once instead of waiting.
  sd_bus_flush_close_unref(silent);
}

}  // namespace
