// What a hostile process of the same machine can do to the helper and its client, each attack
// with its figure and target: files that announce gigabytes, pixel bombs, idle connections at
// a low descriptor limit, deeply nested headers, a dripping server, an impostor socket and
// compositor trees made to crash or stall a capture. Never part of the tests.
//
//   ocr-helper-attacks --helper PATH --tool PATH --hostile DIR --samples DIR
//                      [--only memory|upload|connections|client|compositor]
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OstrelOCRCore/HelperConnection.h"
#include "ProcessStats.h"
#include "SoakClient.h"
#include "SoakProcesses.h"
#include "ostrel/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace OstrelOCRHelperSupport;
using Clock = std::chrono::steady_clock;
using soak::Bytes;
using soak::HelperProcess;
using soak::Monitor;

// Puts hostile input and hostile peers before the real helper and its command-line tool, and
// prints a line per case with the measured figure beside its target. The memory, upload and
// connection parts start a helper in a temporary home and talk to its socket; the client and
// compositor parts run the tool against fake servers made here. main runs the parts one after
// another, or just the one named with --only. Memory cases share a pattern: read the process,
// reset the monitor, run the clients together, then compare the peak. Figures are printed and
// never change the exit status.
struct Options {
  std::string helper;
  std::string tool;
  fs::path hostile;
  fs::path samples;
  std::string only;  // memory, upload, connections, client or compositor; empty: all
};

// endl flushes, so a finished figure shows at once even when the output goes to a pipe and the
// next case waits a minute.
void line(const std::string& text) {
  std::cout << text << std::endl;
}

std::string fixed(double value, int decimals = 1) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Clock is the steady clock, so a change of the system time during a case cannot bend its figure.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path freshHome() {
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array. The
  // folder is created with mode 0700, which the impostor case has to loosen.
  char pattern[] = "/tmp/ostrel-attacks-XXXXXX";
  return ::mkdtemp(pattern);
}

// Returns after every job has ended, because the jthreads join when the vector is destroyed.
// Callers depend on that: their jobs capture locals by reference and the results are read straight
// after the call.
void together(std::vector<std::function<void()>> jobs) {
  std::vector<std::jthread> threads;
  for (auto& job : jobs) threads.emplace_back(std::move(job));
}

// CPU seconds (user + system) a process has used so far.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The second field is the program name in parentheses and may itself hold spaces or a ')', so
  // counting starts after the last ')'. A process that is gone gives an empty text, and 0.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // The text now begins at field 3, the state letter, hence the start value. Fields 14 and 15 are
  // the user and system time in clock ticks.
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
    if (i == 15) break;
  }
  // With 100 ticks a second, 180 user and 70 system ticks give 2.5 s.
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A recognition whose reply, of any kind, came back.
bool answered(const fs::path& socket, const Bytes& png, std::int64_t timeoutMs) {
  // The client waits 10 s longer than the helper is given, so a timeout reported by the helper
  // still arrives and counts: a limit of 8000 ms means a wait of 18 s. An error reply counts as
  // answered too.
  auto reply = exchange(socket,
                        RequestHeader{.v = 2,
                                      .cmd = "recognize",
                                      .timeoutMs = timeoutMs,
                                      .pointPixelScale = 1,
                                      .pngByteCount = static_cast<std::int64_t>(png.size())},
                        png, std::chrono::milliseconds(timeoutMs + 10'000));
  return reply.has_value();
}

// A raw request; the reply's body, "" when the helper closed without one.
std::string raw(const fs::path& socket, const Bytes& request) {
  // Sends the bytes exactly as given, without the header that exchange builds, so the caller
  // decides what the frame holds.
  ostrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf cuts a path that is longer than sun_path and still ends it with a zero byte.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "";
  if (!writeAll(fd.get(), request)) return "";
  // A reply is a 32-bit length followed by that many bytes. The two reads have a deadline of 30 s
  // each. A failed connect, write or read gives "" as well, the same as a close without a reply.
  auto length = readUInt32(fd.get(), ostrel::bootDeadlineAfter(30'000));
  if (!length) return "";
  auto body = readExact(fd.get(), *length, ostrel::bootDeadlineAfter(30'000));
  return body ? std::string(body->begin(), body->end()) : "";
}

// A Unix socket at `path` served on a thread by `serve`, one connection after another.
class FakeServer {
 public:
  // The socket is bound and listening before the thread starts, so a client launched right after
  // construction finds it and can wait in the queue of 8.
  FakeServer(const fs::path& path, std::function<void(int)> serve) : serve_(std::move(serve)) {
    listener_ = ostrel::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_.get(), 8);
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        // Blocks until a client comes or the destructor shuts the listener down, which makes
        // accept fail and ends the loop. SOCK_CLOEXEC keeps the descriptor out of the commands
        // that run() starts meanwhile.
        ostrel::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) return;
        // The callback only borrows the descriptor. The connection closes when `client` leaves the
        // loop body, so serve_ must not keep it.
        serve_(client.get());
      }
    });
  }
  // The shutdown comes first because a stop request alone would not wake a blocked accept. The
  // thread is then joined as a member, so a serve_ call still running has to end by itself.
  ~FakeServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.request_stop();
  }

 private:
  std::function<void(int)> serve_;
  ostrel::UniqueFd listener_;
  // Declared last, so it starts after the callback and the listener exist and is joined before
  // they are destroyed.
  std::jthread thread_;
};

// Runs a command line; its exit status and wall seconds.
std::pair<int, double> run(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A death by signal is given as 128 plus its number, the convention shells use too: a
  // segmentation fault, signal 11, shows as 139 whether the shell or this line reports it.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), secondsSince(start)};
}

// The frame of the sway and i3 protocol: six bytes of magic, then length and type as 32-bit
// numbers in the machine's byte order, then the payload. A payload of 5 bytes makes a frame of 19.
std::string swayFrame(std::uint32_t type, const std::string& payload) {
  std::string frame = "i3-ipc";
  const auto length = static_cast<std::uint32_t>(payload.size());
  frame.append(reinterpret_cast<const char*>(&length), 4);
  frame.append(reinterpret_cast<const char*>(&type), 4);
  return frame + payload;
}

// A sway socket answering every request with `tree` (and the outputs of one screen).
void serveSway(int fd, const std::string& tree) {
  char header[14];
  // MSG_WAITALL holds out for the whole 14-byte header, so a smaller result means the client left
  // or failed. One request is answered for each connection.
  if (::recv(fd, header, sizeof header, MSG_WAITALL) != sizeof header) return;
  std::uint32_t type = 0;
  // The type sits behind 6 bytes of magic and 4 of length. memcpy reads it without asking for an
  // aligned address.
  std::memcpy(&type, header + 10, 4);
  // Type 4 asks for the tree. The reply repeats the type of the request, and the output is named
  // HEADLESS-1 like the one in the trees of compositorAttacks, so that the two answers fit
  // together.
  const std::string reply =
      swayFrame(type, type == 4 ? tree
                                : R"([{"name":"HEADLESS-1","active":true,"scale":1,)"
                                  R"("rect":{"x":0,"y":0,"width":1280,"height":800}}])");
  (void)writeAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
}

Options parse(int argc, char** argv) {
  Options options;
  // Flags are read in pairs, so each needs a value. An unknown flag is passed over together with
  // its value, and main checks for the required ones.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--helper") options.helper = argv[i + 1];
    if (key == "--tool") options.tool = argv[i + 1];
    if (key == "--hostile") options.hostile = argv[i + 1];
    if (key == "--samples") options.samples = argv[i + 1];
    if (key == "--only") options.only = argv[i + 1];
  }
  return options;
}

// All cases here use one helper process, so memory kept from one case is part of the next one's
// baseline. That is why each case takes its own `before` reading. Growth is given in whole
// megabytes: 256000 kB before and a peak of 307200 kB print as 50.
void memoryAttacks(const Options& options) {
  const fs::path home = freshHome();
  HelperProcess helper({options.helper}, home);
  soak::waitUntilReady(home);
  const fs::path socket = soak::helperSocket(home);
  const Bytes sample = soak::readFile(options.samples / "dialog_prefs_light_a_1x.png");
  // A first real recognition, so that what the helper loads for it belongs to the baseline and not
  // to the first case. The reply itself does not matter.
  answered(socket, sample, 20'000);
  std::this_thread::sleep_for(1s);
  Monitor monitor(helper.pid());
  line("attacks helper pid=" + std::to_string(helper.pid()) + " start " +
       describe(processStats(helper.pid())));

  // Two 42-byte files at once, for each chunk libpng zero-filled or reserved.
  for (const char* kind : {"pCAL", "sCAL", "eXIf", "hIST"}) {
    const Bytes file =
        soak::readFile(options.hostile / (std::string("announces-2gib-") + kind + ".png"));
    const ProcessStats before = processStats(helper.pid());
    // Forgets the peak of the previous case; without this a larger earlier peak would be counted
    // again.
    monitor.reset();
    together({[&] { answered(socket, file, 8000); }, [&] { answered(socket, file, 8000); }});
    const auto peak = monitor.peakSinceReset();
    line(std::string("target announces-2gib kind=") + kind +
         " files=2 bytes=" + std::to_string(file.size()) +
         " deltaMB=" + std::to_string((peak.rssKB - before.rssKB) / 1024) + " (target < 50 each)");
  }

  {
    // At four bytes a pixel, 10000 x 10000 pixels take 400 MB, so growth below 50 MB means that no
    // such buffer was filled on the word of the header.
    const Bytes file = soak::readFile(options.hostile / "declares-10000x10000-no-data.png");
    const ProcessStats before = processStats(helper.pid());
    monitor.reset();
    answered(socket, file, 8000);
    line("target header-only-10000x10000 bytes=" + std::to_string(file.size()) + " deltaMB=" +
         std::to_string((monitor.peakSinceReset().rssKB - before.rssKB) / 1024) + " (target < 50)");
  }

  {
    // One such image takes 12.5 MB at one bit a pixel but 400 MB at four bytes. Four of them
    // expanded side by side would need 1.6 GB, far over the target of 600.
    const Bytes bomb = soak::readFile(options.hostile / "black-1bit-10000x10000.png");
    const ProcessStats before = processStats(helper.pid());
    const double cpuBefore = cpuSeconds(helper.pid());
    monitor.reset();
    std::atomic<int> replies = 0;
    const auto start = Clock::now();
    std::vector<std::function<void()>> four;
    // The bool adds 0 or 1 to a counter that four threads share, hence the atomic.
    for (int i = 0; i < 4; ++i) four.push_back([&] { replies += answered(socket, bomb, 8000); });
    together(std::move(four));
    line("target four-pixel-bombs size=10000x10000 bytes=" + std::to_string(bomb.size()) +
         " answered=" + std::to_string(replies.load()) + "/4 wallS=" + fixed(secondsSince(start)) +
         " helperCpuS=" + fixed(cpuSeconds(helper.pid()) - cpuBefore) +
         " deltaMB=" + std::to_string((monitor.peakSinceReset().rssKB - before.rssKB) / 1024) +
         " (target < 600, all answered)");
    // Gives the helper time to let go of the images before the reading that shows what stays
    // behind.
    std::this_thread::sleep_for(2s);
    line("after four-pixel-bombs " + describe(processStats(helper.pid())));
  }

  {
    std::string deep = R"({"v":2,"cmd":"ping","x":)";
    // Copies the opening before `deep` grows. Both headers end just under a million bytes, 999,985
    // and 999,992, but one nests 499,980 arrays while the other lists 333,322 empty ones side by
    // side. Depth is thus what separates them, not size.
    std::string wide = deep + "[[]";
    deep += std::string(499'980, '[') + std::string(499'980, ']') + "}";
    while (wide.size() < 999'990) wide += ",[]";
    wide += "]}";
    const ProcessStats before = processStats(helper.pid());
    monitor.reset();
    std::atomic<int> refused = 0, pinged = 0;
    for (int round = 0; round < 5; ++round) {
      std::vector<std::function<void()>> jobs;
      // Odd jobs send the deep header and even ones the wide, eight of each in a round, which
      // makes 40 of each in five rounds.
      for (int i = 0; i < 16; ++i) {
        jobs.push_back([&, i] {
          const std::string body = raw(socket, soak::frame(i % 2 ? deep : wide));
          // The deep header should be dropped without a reply, while the wide one, though as long,
          // must still be answered as a normal ping.
          if (i % 2) refused += body.empty();
          if (!(i % 2)) pinged += body.find(R"("ok":true)") != std::string::npos;
        });
      }
      together(std::move(jobs));
    }
    // Read before the wait, so it covers the bursts alone. The target applies to what is left
    // after the minute, not to this peak.
    const auto peak = monitor.peakSinceReset();
    std::this_thread::sleep_for(60s);
    const ProcessStats after = processStats(helper.pid());
    line("target nested-json-bursts headers=80 bytes=999999 deepRefused=" +
         std::to_string(refused.load()) + "/40 widePinged=" + std::to_string(pinged.load()) +
         "/40 baselineMB=" + std::to_string(before.rssKB / 1024) + " peakMB=" +
         std::to_string(peak.rssKB / 1024) + " after60sMB=" + std::to_string(after.rssKB / 1024) +
         " deltaMB=" + std::to_string((after.rssKB - before.rssKB) / 1024) + " (target < 50)");
  }
  // With an error code a failed removal is ignored instead of thrown. The helper object is still
  // alive here and goes out of scope afterwards.
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

// A real upload of the largest image allowed, against the 10 s limit for a whole request.
void uploadAttack(const Options& options) {
  const fs::path home = freshHome();
  HelperProcess helper({options.helper}, home);
  soak::waitUntilReady(home);
  const fs::path socket = soak::helperSocket(home);
  {
    // Filler bytes, not a PNG. They travel with a ping, so the time measured is that of the
    // transfer and the reply, without any recognition.
    const Bytes image(79'999'999, 0x5a);
    std::vector<double> times;
    const double cpuBefore = cpuSeconds(helper.pid());
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      auto reply =
          exchange(socket, {.v = 2, .cmd = "ping", .pngByteCount = 79'999'999}, image, 30s);
      // Only accepted uploads give a time. The client waits up to 30 s, longer than the helper's
      // read limit, so a refusal shows as a missing upload in the count.
      if (reply && reply->ok) times.push_back(secondsSince(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    // The processor time is shared over the three attempts, whether accepted or not: 300 ms in
    // total print as 100.0 each.
    line("target upload-80mb uploads=" + std::to_string(times.size()) +
         "/3 slowestMs=" + (times.empty() ? std::string("-") : fixed(times.back())) +
         " helperCpuMsEach=" + fixed((cpuSeconds(helper.pid()) - cpuBefore) * 1000 / 3) +
         " (target: far below the 10000 ms read limit)");
  }

  std::error_code ignored;
  fs::remove_all(home, ignored);
}

void connectionAttacks(const Options& options) {
  const fs::path home = freshHome();
  // prlimit sets the soft and hard limit to 64 descriptors and then replaces itself with the
  // helper, so helper.pid() is still the process to measure.
  HelperProcess helper({"/usr/bin/prlimit", "--nofile=64:64", options.helper}, home);
  soak::waitUntilReady(home);
  const fs::path socket = soak::helperSocket(home);
  // A hundred clients, each connecting as an ordinary client does (waiting for room in the
  // queue) and then sending nothing.
  std::vector<ostrel::UniqueFd> idle(100);
  std::atomic<int> connected = 0;
  {
    std::vector<std::jthread> attackers;
    for (auto& slot : idle) {
      // Each thread writes its own slot of a vector that no longer changes size, so the slots need
      // no lock; the shared counter is atomic.
      attackers.emplace_back([&socket, &slot, &connected] {
        ostrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // On Linux the send timeout also bounds a connect to a Unix socket whose queue is full.
        // Without it a thread could wait for room forever and the block would never end.
        timeval patience{5, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
          // Moving the descriptor out keeps the connection open after the thread ends. All of them
          // stay open until the function returns, so the pings and the recognition below compete
          // with them.
          slot = std::move(fd);
          ++connected;
        }
      });
    }
  }  // every attacker has connected, or given up after 5 s
  int pings = 0;
  std::vector<double> latencies;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    // One ping at a time, each with up to 10 s, so the slowest shows how long an ordinary client
    // waits behind the idle ones.
    auto reply = exchange(socket, {.v = 2, .cmd = "ping"}, std::nullopt, 10s);
    if (reply && reply->ok) {
      ++pings;
      latencies.push_back(secondsSince(start) * 1000);
    }
  }
  std::sort(latencies.begin(), latencies.end());
  const Bytes sample = soak::readFile(options.samples / "dialog_prefs_light_a_1x.png");
  const bool recognized = answered(socket, sample, 20'000);
  line("target idle-connections connected=" + std::to_string(connected.load()) +
       " nofile=64 pings=" + std::to_string(pings) +
       "/20 pingMaxMs=" + (latencies.empty() ? std::string("-") : fixed(latencies.back())) +
       " recognition=" + (recognized ? "served" : "failed") + " " +
       describe(processStats(helper.pid())) + " (target >= 18/20, recognition served)");
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

void clientAttacks(const Options& options) {
  // A server that drips its reply a byte every 5 s; the client's ping allows 10 s.
  {
    const fs::path home = freshHome();
    const fs::path socket = soak::helperSocket(home);
    fs::create_directories(socket.parent_path());
    // Ends the dripping early. Declared before the server, so it outlives the thread that reads
    // it.
    std::atomic<bool> done = false;
    FakeServer dripper(socket, [&](int fd) {
      char request[256];
      ::recv(fd, request, sizeof request, 0);
      // A valid reply, so only time can make the ping fail. Its 17 bytes of JSON alone take 85 s
      // at this pace, and as each byte arrives within 5 s, a limit on single reads would not end
      // the wait; a limit on the whole reply does.
      const Bytes reply = soak::frame(R"({"v":2,"ok":true})");
      for (std::uint8_t byte : reply) {
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
        // The 5 s pause is cut into slices of 100 ms, so that the join in the server's destructor
        // is not held up once `done` is set.
        for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(100ms);
        if (done) return;
      }
    });
    const auto [status, seconds] =
        run("env XDG_DATA_HOME=" + (home / "data").string() + " " + options.tool + " ping");
    // Must come before the end of the block, where the destructor waits for the serving thread.
    done = true;
    line("target dripping-server command=ping limitS=10 exit=" + std::to_string(status) +
         " wallS=" + fixed(seconds) + " (target <= 11 s, exit 69 or 75)");
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  // An impostor of another user holding the socket in a loosened folder.
  if (::geteuid() == 0) {
    // Looked up before the fork, so the child only has to use the numbers.
    const passwd* nobody = ::getpwnam("nobody");
    const fs::path home = freshHome();
    const fs::path socket = soak::helperSocket(home);
    fs::create_directories(socket.parent_path());
    // mkdtemp left the home closed to other users. This opens each folder from the socket's up to
    // the home itself and stops before the shared /tmp; the socket's own folder then becomes
    // writable, so that the other user can create the socket there.
    for (fs::path p = socket.parent_path(); p != home.parent_path(); p = p.parent_path()) {
      ::chmod(p.c_str(), 0755);
    }
    ::chmod(socket.parent_path().c_str(), 0777);
    // Carries the number of bytes received from the child back to this process, since they share
    // no memory after the fork.
    int counts[2];
    if (::pipe(counts) != 0) return;
    const pid_t impostor = ::fork();
    if (impostor == 0) {
      // The group goes first: once the user is changed, the process no longer has the right to
      // change its group. _exit leaves without running the parent's destructors or exit handlers
      // in the child.
      if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
      ostrel::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
      ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
      ::listen(listener.get(), 8);
      ostrel::UniqueFd connection(::accept(listener.get(), nullptr, nullptr));
      // Ends the receive loop 3 s after the last data when the client keeps the connection open.
      timeval wait{3, 0};
      ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      std::uint32_t received = 0;
      char buffer[65536];
      for (ssize_t got; (got = ::recv(connection.get(), buffer, sizeof buffer, 0)) > 0;) {
        received += static_cast<std::uint32_t>(got);
      }
      // It would now answer with forged text.
      const Bytes forged = soak::frame(R"({"v":2,"ok":true,"text":"forged"})");
      ::send(connection.get(), forged.data(), forged.size(), MSG_NOSIGNAL);
      ::write(counts[1], &received, sizeof received);
      ::_exit(0);
    }
    ::close(counts[1]);
    while (!fs::exists(socket)) std::this_thread::sleep_for(10ms);
    const auto [status, seconds] =
        run("env XDG_DATA_HOME=" + (home / "data").string() + " " + options.tool + " recognize " +
            (options.samples / "dialog_prefs_light_a_1x.png").string());
    // Stays 0 if the child ends without reporting: the parent has closed its own writing end, so
    // the read then meets the end of the pipe instead of blocking.
    std::uint32_t received = 0;
    ::read(counts[0], &received, sizeof received);
    ::close(counts[0]);
    ::waitpid(impostor, nullptr, 0);
    line("target impostor-socket command=recognize exit=" + std::to_string(status) +
         " wallS=" + fixed(seconds) + " bytesSentToImpostor=" + std::to_string(received) +
         " (target: refused, nothing sent)");
    std::error_code ignored;
    fs::remove_all(home, ignored);
  } else {
    line("target impostor-socket skipped: needs root to act as another user");
  }
}

void compositorAttacks(const Options& options) {
  const std::string head =
      R"({"type":"root","nodes":[{"type":"output","name":"HEADLESS-1","nodes":[)"
      R"({"type":"workspace","nodes":[)";
  // Closes the node lists of the workspace, the output and the root, in that order, so any text
  // put between head and tail has to be balanced itself.
  const std::string tail = "]}]}]}";
  auto window = [](int id) {
    return R"({"id":)" + std::to_string(id) + R"(,"type":"con","app_id":"app","pid":)" +
           std::to_string(1000 + id) +
           R"(,"visible":true,"rect":{"x":0,"y":0,"width":100,"height":100}})";
  };
  // The peer: an ordinary desktop of one window, through the same command and budget.
  const std::string normal = head + window(1) + tail;
  // One window below 100,000 nested containers, about 2.5 MB of text. A reader that calls itself
  // for each level needs as many stack frames.
  std::string deep = head;
  for (int i = 0; i < 100'000; ++i) deep += R"({"type":"con","nodes":[)";
  deep += window(1);
  for (int i = 0; i < 100'000; ++i) deep += "]}";
  deep += tail;
  std::string wide = head;
  // The comma goes before every window but the first, which keeps the list valid JSON. Ids and
  // process numbers all differ, so no two windows are alike.
  for (int i = 0; i < 150'000; ++i) wide += (i ? "," : "") + window(i);
  wide += tail;
  // Holds pointers, so the trees of several megabytes are not copied; the strings outlive both the
  // list and the servers.
  const std::vector<std::pair<std::string, const std::string*>> trees = {
      {"normal", &normal}, {"deep", &deep}, {"wide", &wide}};
  // Each round runs the three kinds in turn, so a slow spell of the machine is likely to show in
  // the normal tree as well.
  for (int round = 0; round < 3; ++round) {
    for (const auto& [name, tree] : trees) {
      const fs::path home = freshHome();
      // A new home and server for each run, so nothing the tool stores carries over from one tree
      // to the next.
      FakeServer sway(home / "sway.sock", [tree](int fd) { serveSway(fd, *tree); });
      const auto [status, seconds] =
          run("env OSTREL_WINDOW_SYSTEM=wayland XDG_CURRENT_DESKTOP=sway SWAYSOCK=" +
              (home / "sway.sock").string() + " WAYLAND_DISPLAY=ostrel-none XDG_DATA_HOME=" +
              (home / "data").string() + " XDG_STATE_HOME=" + (home / "state").string() + " " +
              options.tool + " focused --local --timeout-ms 3000");
      // An exit of 128 or more stands for a signal, as run() reports it, and so separates a crash
      // from a refusal by the tool.
      line("target sway-tree kind=" + name + " bytes=" + std::to_string(tree->size()) +
           " exit=" + std::to_string(status) + " wallS=" + fixed(seconds, 2) +
           " (target: a clear exit within the 3 s budget, no signal; normal is the peer)");
      std::error_code ignored;
      fs::remove_all(home, ignored);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (options.helper.empty() || options.tool.empty() || options.hostile.empty() ||
      options.samples.empty()) {
    std::cerr
        << "usage: ocr-helper-attacks --helper PATH --tool PATH --hostile DIR --samples DIR\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // An empty --only selects every part; a name that matches none runs nothing.
  const auto wanted = [&](const char* part) {
    return options.only.empty() || options.only == part;
  };
  if (wanted("memory")) memoryAttacks(options);
  if (wanted("upload")) uploadAttack(options);
  if (wanted("connections")) connectionAttacks(options);
  if (wanted("client")) clientAttacks(options);
  if (wanted("compositor")) compositorAttacks(options);
  return 0;
}
