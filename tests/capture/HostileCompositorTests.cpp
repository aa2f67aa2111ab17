// The Wayland adapters against compositor replies made to crash or stall the capture: trees
// nested 100,000 deep, trees of 150,000 windows, and replies that announce far more than they
// send.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "KWinReport.h"
#include "Processes.h"
#include "SwayIpc.h"
#include "SwayTree.h"
#include "TemporaryHome.h"
#include "UnixListener.h"
#include "ostrel/UniqueFd.h"

using namespace ostrel::ocr::wayland;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string outputs =
    R"([{"name":"HEADLESS-1","active":true,"scale":1,"rect":{"x":0,"y":0,"width":1280,"height":800}}])";

std::string view(int id, bool focused = false) {
  return R"({"id":)" + std::to_string(id) + R"(,"type":"con","app_id":"app)" + std::to_string(id) +
         R"(","pid":)" + std::to_string(1000 + id) + R"(,"visible":true,"focused":)" +
         (focused ? "true" : "false") +
         R"(,"rect":{"x":0,"y":0,"width":100,"height":100},"nodes":[],"floating_nodes":[]})";
}

// One output, one workspace holding `content` as its tiled nodes and `focus` as its focus list.
std::string tree(const std::string& content, const std::string& focus = "[]") {
  return R"({"type":"root","nodes":[{"type":"output","name":"HEADLESS-1","nodes":[)"
         R"({"type":"workspace","focus":)" +
         focus + R"(,"nodes":[)" + content + "]}]}]}";
}

// Containers nested `depth` deep, with one view at the bottom.
std::string nestedTree(int depth) {
  std::string content;
  for (int i = 0; i < depth; ++i) content += R"({"type":"con","nodes":[)";
  content += view(1);
  for (int i = 0; i < depth; ++i) content += "]}";
  return tree(content);
}

// `count` views side by side, focused in the reverse of their listed order.
std::string wideTree(int count) {
  std::string content, focus = "[";
  for (int i = 0; i < count; ++i) {
    content += (i ? "," : "") + view(i);
    focus += (i ? "," : "") + std::to_string(count - 1 - i);
  }
  return tree(content, focus + "]");
}

TEST(HostileCompositor, SwayTreesPastAnyDesktopAreRefusedWithoutRecursionOrQuadraticWork) {
  // A tree 100,000 deep (1.2 MB) crashed the recursive walk; one 150,000 views wide (17 MB)
  // ran a sort of quadratic cost. Both are refused unparsed.
  const std::string deep = nestedTree(100'000);
  const std::string wide = wideTree(150'000);
  EXPECT_GT(wide.size(), 15'000'000u);
  EXPECT_FALSE(parseSwayState(deep, outputs).has_value());
  EXPECT_FALSE(parseSwayState(wide, outputs).has_value());
  EXPECT_FALSE(parseSwayState(tree(""), nestedTree(100'000)).has_value());

  // Within the limits: nested as deep as allowed, and thousands of views in focus order.
  auto nested = parseSwayState(nestedTree(100), outputs);
  ASSERT_TRUE(nested.has_value());
  ASSERT_EQ(nested->windows.size(), 1u);
  EXPECT_EQ(nested->windows[0].processID, 1001);
  EXPECT_EQ(nested->windows[0].output, "HEADLESS-1");
  auto many = parseSwayState(wideTree(3000), outputs);
  ASSERT_TRUE(many.has_value());
  ASSERT_EQ(many->windows.size(), 3000u);
  EXPECT_EQ(many->windows.front().id, 2999u) << "the most recently focused first";
  EXPECT_EQ(many->windows.back().id, 0u);
}

TEST(HostileCompositor, KWinReportsPastAnyDesktopAreRefused) {
  std::string deep =
      R"({"windows":[],"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  EXPECT_FALSE(parseKWinReport(deep, {}).has_value());
  std::string many = R"({"windows":[)";
  for (int i = 0; i < 20'000; ++i)
    many += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) + R"("})";
  many += "]}";
  EXPECT_FALSE(parseKWinReport(many, {}).has_value());
  EXPECT_TRUE(parseKWinReport(R"({"windows":[{"id":"1","pid":5,"active":true}]})", {}).has_value());
}

// A sway socket whose tree is `reply`, announced with `announced` bytes.
class FakeSway {
 public:
  FakeSway(std::string reply, std::uint32_t announced, std::chrono::milliseconds hold)
      : reply_(std::move(reply)), announced_(announced), hold_(hold) {
    path_ = (home_.path() / "sway.sock").string();
    listener_ = ostrel::testing::listenAt(path_);
    if (!listener_) path_.clear();
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~FakeSway() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.request_stop();
  }
  const std::string& path() const { return path_; }
  int served() const { return served_; }

 private:
  void serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      ostrel::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) return;
      std::uint8_t header[swayIpcHeaderSize];
      if (::recv(client.get(), header, sizeof header, MSG_WAITALL) != sizeof header) continue;
      auto request = decodeSwayHeader(header);
      if (!request) continue;
      // The tree as told; the outputs as sway gives them.
      const bool tree = request->type == static_cast<std::uint32_t>(SwayMessage::getTree);
      auto frame = encodeSwayFrame(request->type, tree ? "" : outputs);
      if (tree) {
        std::memcpy(frame.data() + 6, &announced_, 4);
        frame.insert(frame.end(), reply_.begin(), reply_.end());
      }
      ::send(client.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
      ++served_;
      for (auto until = Clock::now() + hold_; Clock::now() < until && !stop.stop_requested();)
        std::this_thread::sleep_for(10ms);
    }
  }

  ostrel::testing::TemporaryHome home_;
  std::string reply_;
  std::uint32_t announced_;
  std::chrono::milliseconds hold_;
  std::string path_;
  ostrel::UniqueFd listener_;
  std::atomic<int> served_ = 0;
  std::jthread thread_;
};

std::int64_t peakKB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
}

TEST(HostileCompositor, ARepliesBufferGrowsWithWhatArrivesNotWithWhatItAnnounces) {
  // Announces the largest reply allowed (32 MB), sends ten bytes, and stalls.
  FakeSway stalling("{\"nodes\":", maxSwayReplyBytes, 2s);
  ASSERT_FALSE(stalling.path().empty());
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = peakKB();
  auto reply =
      swayRequest(stalling.path(), SwayMessage::getTree, "", {ostrel::bootDeadlineAfter(300), {}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), errorCode(OCRError::timedOut));
  EXPECT_LT(peakKB() - before, 8 * 1024);
}

TEST(HostileCompositor, TheFocusedCommandEndsClearlyOnAHostileTree) {
  // The whole capture, as a user runs it, against a compositor answering the 100,000-deep
  // tree: no crash, a clear failure within the capture's budget.
  FakeSway hostile(nestedTree(100'000), static_cast<std::uint32_t>(nestedTree(100'000).size()),
                   0ms);
  ASSERT_FALSE(hostile.path().empty());
  ostrel::testing::TemporaryHome home;
  const auto started = Clock::now();
  const auto outcome = ostrel::testing::runCommand(
      {"env", "OSTREL_WINDOW_SYSTEM=wayland", "XDG_CURRENT_DESKTOP=sway",
       "SWAYSOCK=" + hostile.path(), "WAYLAND_DISPLAY=ostrel-test-none", OSTREL_OCR_TOOL, "focused",
       "--local"},
      60s);
  ASSERT_TRUE(outcome.exitStatus.has_value()) << "still running after 60 s";
  EXPECT_GT(*outcome.exitStatus, 0);
  EXPECT_LT(*outcome.exitStatus, 128) << "ended by a signal";
  EXPECT_LT(Clock::now() - started, 15s);
  EXPECT_GE(hostile.served(), 1) << "the tree was asked for";
}

}  // namespace
