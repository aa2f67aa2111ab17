// The helper and its clients against hostile local processes: clients that send nothing,
// dribble or hold connections open, headers built to cost memory, folders another user could
// write to, and, on the client's side, a server that drips its reply, one that never accepts,
// and an impostor holding the helper's socket.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "HelperProcess.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "TemporaryHome.h"
#include "ostrel/UniqueFd.h"

using namespace ostrel::testing;
using namespace OstrelOCRHelperSupport;
using Clock = std::chrono::steady_clock;

// The helper's own default limit for reading a request (ostrel-ocr-helper/HelperSettings.h).
constexpr std::chrono::milliseconds defaultReadLimit{10'000};

namespace {

// Takes the VmRSS line, which the kernel gives in kB, and divides by 1024: "VmRSS: 204800 kB"
// yields 200. stoll skips the blanks before the number and stops at the unit. Returns -1 when the
// process is gone or the line is absent.
std::int64_t residentMB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) / 1024;
  }
  return -1;
}

// The development channel's helper in a private home.
class HostileClients : public ::testing::Test {
 protected:
  std::filesystem::path supportFolder() const { return home.dataHome() / "ostrel-dev/OCRHelper"; }
  std::filesystem::path socket() const { return supportFolder() / "ocr-helper.sock"; }
  std::filesystem::path log() const {
    return home.stateHome() / "Ostrel Dev/ostrel-dev-ocr-helper.log";
  }

  // Starts the helper (through `wrapper` when given, e.g. prlimit) with a read limit.
  void start(std::chrono::milliseconds readLimit, std::vector<std::string> wrapper = {}) {
    HelperProcess::Options options;
    // The wrapper's first word becomes the program and the helper's path goes last, giving
    // "prlimit --nofile=64:64 <helper>". prlimit replaces itself with the command it runs, so the
    // process ID remains the helper's.
    if (!wrapper.empty()) {
      options.executable = wrapper.front();
      options.arguments.assign(wrapper.begin() + 1, wrapper.end());
      options.arguments.push_back(OSTREL_HELPER_PATH);
    }
    options.environment.push_back({"OSTREL_OCR_READ_LIMIT_MS", std::to_string(readLimit.count())});
    helper = std::make_unique<HelperProcess>(options);
    // A fatal assertion in here returns from start only; the calling test carries on with its next
    // line.
    ASSERT_TRUE(waitForFile(supportFolder() / "ocr-helper.pid"));
  }

  // A refused connection, an expired limit and a reply with ok false all count as unanswered.
  bool pingAnswered(std::chrono::milliseconds limit = 10s) {
    auto reply = exchange(socket(), RequestHeader{.v = 2, .cmd = "ping"}, std::nullopt, limit);
    return reply && reply->ok;
  }

  TemporaryHome home;
  // Declared after home so that it is destroyed first, while the folders the process uses still
  // exist.
  std::unique_ptr<HelperProcess> helper;
};

TEST_F(HostileClients, SilentAndDribblingClientsAreClosedAtTheReadLimit) {
  // The log file's name is taken by a link to another of the user's files: the helper writes
  // a log of its own in its place and leaves that file alone.
  const auto victim = home.path() / "precious.txt";
  // The link has to be in place before the helper starts, because the helper opens its log during
  // startup.
  std::ofstream(victim) << "keep me\n";
  std::filesystem::create_directories(log().parent_path());
  std::filesystem::create_symlink(victim, log());

  start(3000ms);
  RawConnection silent(socket());
  RawConnection dribbling(socket());
  ASSERT_TRUE(silent.connected() && dribbling.connected());
  const auto opened = Clock::now();
  // Each byte arrives well within 3 s of the one before, so a limit restarted by every read would
  // never fire. Only a limit on the whole request closes this connection, after about ten bytes.
  // The loop ends early once a send fails.
  auto dribble = std::async(std::launch::async, [&] {
    const auto header = lengthPrefixed(R"({"v":2,"cmd":"ping"})");
    for (std::size_t i = 0; i < header.size() && dribbling.send({header[i]}); ++i) {
      std::this_thread::sleep_for(300ms);  // all of it would take 7 s
    }
  });
  for (RawConnection* connection : {&silent, &dribbling}) {
    auto reply = connection->readToEnd(15s);
    // No value means the connection was still open when the wait ran out; an empty value means it
    // was closed without a reply, which is what both clients should see.
    ASSERT_TRUE(reply.has_value()) << "still open after 15 s";
    EXPECT_TRUE(reply->empty());
  }
  // 6 s allows for a slow machine yet is less than the dribbled header needs, so the close cannot
  // have followed a complete request.
  EXPECT_LT(Clock::now() - opened, 6s);
  dribble.wait();
  EXPECT_TRUE(waitForLogLine(log(),
                             "ocr helper client error: Connection timed out: request not "
                             "complete within 3000 ms"));

  EXPECT_EQ(readFile(victim), "keep me\n");
  EXPECT_FALSE(std::filesystem::is_symlink(log()));
  EXPECT_TRUE(waitForLogLine(log(), "ocr helper listening socket="));
}

TEST_F(HostileClients, IdleConnectionsAtTheDescriptorLimitGiveWayToPingsAndRecognition) {
  // Soft and hard limit 64: the helper cannot raise it. A hundred idle connections take the
  // oldest idle ones' places in turn; pings and a recognition still get through.
  start(60'000ms, {"/usr/bin/prlimit", "--nofile=64:64"});
  // Holding the connections here keeps the client ends open. With the read limit at 60 s they are
  // not soon closed for being slow, so the helper has to evict some to accept the newer ones.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<RawConnection>(socket()));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  int answered = 0;
  for (int i = 0; i < 20; ++i) answered += pingAnswered(5s);
  // Two of the twenty pings may fail, as a ping can itself lose its place while the helper is
  // short of descriptors.
  EXPECT_GE(answered, 18);

  auto png = readBytes(fixturePath("dialog_prefs_light_a_1x.png"));
  auto recognized = exchange(socket(),
                             RequestHeader{.v = 2,
                                           .cmd = "recognize",
                                           .timeoutMs = 20'000,
                                           .pointPixelScale = 1,
                                           .pngByteCount = static_cast<std::int64_t>(png.size())},
                             png, 30s);
  ASSERT_TRUE(recognized.has_value()) << localizedDescription(recognized.error());
  EXPECT_TRUE(recognized->ok);
  EXPECT_TRUE(recognized->text.has_value());
  EXPECT_TRUE(waitForLogLine(log(),
                             "ocr helper client error: closed to make room for a newer "
                             "connection"));
}

TEST_F(HostileClients, LargeRequestsAreReadWholeAndLeaveNoMemoryBehind) {
  start(defaultReadLimit);
  // A real 80 MB upload is read whole within the default limit, and answered.
  std::vector<std::uint8_t> image(79'999'999, 0x5a);
  // A ping has no use for the image, so this measures reading the upload alone, without any
  // recognition time.
  auto reply = exchange(socket(), RequestHeader{.v = 2, .cmd = "ping", .pngByteCount = 79'999'999},
                        image, 30s);
  ASSERT_TRUE(reply.has_value()) << localizedDescription(reply.error());
  EXPECT_TRUE(reply->ok);
  image = {};

  // The baseline once the warm-up has loaded what the helper keeps for good.
  for (int i = 0; i < 600; ++i) {
    auto status = exchange(socket(), RequestHeader{.v = 2, .cmd = "ready"}, std::nullopt, 10s);
    ASSERT_TRUE(status.has_value());
    if (status->state != FocusedWindowOCRService::RecognitionState::warming) break;
    std::this_thread::sleep_for(100ms);
  }
  // The attribute is needed because sanitizer builds leave out the comparison below, the only use
  // of this value.
  [[maybe_unused]] const std::int64_t before = residentMB(helper->pid());

  std::string deep = R"({"v":2,"cmd":"ping","x":)";
  // Copied before deep gets its brackets, so both headers share the same opening fields. This one
  // nests just three levels, the object and two arrays, but holds over 333,000 empty arrays.
  std::string wide = deep + "[[]";
  // 499,980 arrays inside one another, closed properly, so that the text is valid JSON and only
  // its depth can be objected to.
  deep += std::string(499'980, '[') + std::string(499'980, ']') + "}";
  while (wide.size() < 999'990) wide += ",[]";
  wide += "]}";
  // deep comes to 999,985 bytes and wide to 999,992, so it is nesting and not size that sets them
  // apart.
  ASSERT_LE(deep.size(), 999'999u);
  ASSERT_LE(wide.size(), 999'999u);
  // Each round sends 16 headers of nearly 1 MB at once. Three rounds let memory that is kept per
  // request add up until the final comparison shows it.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<std::string>> replies;
    for (int i = 0; i < 16; ++i) {
      // i is captured by value because the loop goes on changing it while the tasks run; the two
      // headers are shared by reference and outlive the futures.
      replies.push_back(std::async(std::launch::async, [&, i] {
        RawConnection connection(socket());
        connection.send(lengthPrefixed(i % 2 ? deep : wide));
        auto bytes = connection.readToEnd(30s);
        // Keeps three outcomes apart: "<open>" when the helper had not closed within 30 s, an
        // empty string when it closed without a full frame, and otherwise the reply's body.
        return bytes ? frameBody(*bytes).value_or("") : std::string("<open>");
      }));
    }
    for (int i = 0; i < 16; ++i) {
      const std::string body = replies[static_cast<std::size_t>(i)].get();
      if (i % 2) {
        EXPECT_EQ(body, "") << "a header nested too deep is closed without a reply";
      } else {
        EXPECT_NE(body.find(R"("ok":true)"), std::string::npos) << "a wide header is a ping";
      }
    }
  }
  EXPECT_TRUE(waitForLogLine(
      log(), "ocr helper client error: invalid frame: header: nested deeper than 32 levels"));
  // Gives the helper a moment to finish with the last connections before its memory is measured.
  std::this_thread::sleep_for(1s);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Sanitizers hold freed memory back on purpose; the plain build gives it back.
  EXPECT_LT(residentMB(helper->pid()) - before, 50);
#endif
  EXPECT_TRUE(pingAnswered());
}

TEST_F(HostileClients, ASocketFolderOthersCouldWriteToIsRefused) {
  const auto channelFolder = supportFolder().parent_path();
  const auto elsewhere = home.path() / "elsewhere";
  struct Case {
    std::string name;
    // Builds the folders for one case after the previous case's were removed. An assertion that
    // fails inside it leaves only the lambda.
    std::function<void()> arrange;
    std::string named;  // the folder the log line names
  };
  std::vector<Case> cases{
      {"support folder writable by all",
       [&] {
         std::filesystem::create_directories(supportFolder());
         ::chmod(supportFolder().c_str(), 0777);
       },
       supportFolder().string()},
      {"channel folder writable by others",
       [&] {
         // The support folder itself is private here, so a refusal shows that its parent is
         // examined as well: whoever can write there could rename the support folder and put
         // another in its place.
         std::filesystem::create_directories(supportFolder());
         ::chmod(supportFolder().c_str(), 0700);
         ::chmod(channelFolder.c_str(), 0707);
       },
       channelFolder.string()},
      {"support folder a link to a folder writable by all",
       [&] {
         std::filesystem::create_directories(channelFolder);
         ::chmod(channelFolder.c_str(), 0700);
         std::filesystem::create_directories(elsewhere);
         ::chmod(elsewhere.c_str(), 0777);
         // The link's target is the writable folder, yet the log is expected to name the link's
         // own path.
         std::filesystem::create_directory_symlink(elsewhere, supportFolder());
       },
       supportFolder().string()},
  };
  // Giving a folder to another user or group takes root, so these two cases run only then.
  if (::geteuid() == 0) {
    cases.push_back({"support folder writable by a group of other users",
                     [&] {
                       std::filesystem::create_directories(supportFolder());
                       const group* others = ::getgrnam("nogroup");
                       ASSERT_NE(others, nullptr);
                       ::chown(supportFolder().c_str(), 0, others->gr_gid);
                       ::chmod(supportFolder().c_str(), 0770);
                     },
                     supportFolder().string()});
    cases.push_back({"support folder owned by another user",
                     [&] {
                       // The mode is left as created: ownership alone has to be enough for a
                       // refusal, since an owner can change the mode at will.
                       std::filesystem::create_directories(supportFolder());
                       const passwd* nobody = ::getpwnam("nobody");
                       ASSERT_NE(nobody, nullptr);
                       ::chown(supportFolder().c_str(), nobody->pw_uid, nobody->pw_gid);
                     },
                     supportFolder().string()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the modes, owners and links of the previous case. remove_all deletes a link without
    // following it, so the folder it pointed to is removed separately.
    std::filesystem::remove_all(home.dataHome());
    std::filesystem::remove_all(elsewhere);
    c.arrange();
    // Something already at the socket's name stays: nothing in the folder is touched.
    std::ofstream(supportFolder() / "ocr-helper.sock") << "left alone";
    HelperProcess refused(HelperProcess::Options{});
    // The helper has to end by itself with status 1; running on without a socket would fail here.
    EXPECT_EQ(refused.waitForExit(20s), 1);
    EXPECT_EQ(readFile(supportFolder() / "ocr-helper.sock"), "left alone");
    EXPECT_FALSE(std::filesystem::exists(supportFolder() / "ocr-helper.pid"));
    EXPECT_TRUE(waitForLogLine(log(),
                               "ocr helper failed to bind socket: Operation not permitted: "
                               "unsafe socket folder: " +
                                   c.named));
  }
}

// A socket at `path` served on a thread: each connection is handed to `serve`.
class FakeServer {
 public:
  // Binds and listens before the thread starts, so a client may connect as soon as the constructor
  // returns, even though nothing has been accepted yet. With an empty serve no thread is started
  // and connections stay in the queue. Failure is reported only through bound(), which callers
  // must check.
  FakeServer(const std::filesystem::path& path, int backlog, std::function<void(int)> serve)
      : serve_(std::move(serve)) {
    listener_ = ostrel::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bound_ = ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(listener_.get(), backlog) == 0;
    if (serve_) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  // The shutdown wakes a thread blocked in accept4, which a stop request alone would not do. It
  // has to come before the join, or the join could wait forever. A serve call in progress is still
  // waited for.
  ~FakeServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }
  bool bound() const { return bound_; }

 private:
  void run(std::stop_token stop) {
    while (!stop.stop_requested()) {
      // The descriptor closes at the end of each round, so serve must not keep it. Clients are
      // handled one after another.
      ostrel::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) return;
      serve_(client.get());
    }
  }
  std::function<void(int)> serve_;
  ostrel::UniqueFd listener_;
  bool bound_ = false;
  // Declared last so that the members the thread uses are ready before it starts.
  std::jthread thread_;
};

TEST(HelperClient, OneDeadlineCoversConnectingSendingAndTheReply) {
  TemporaryHome home;
  // A server that reads the request, then drips a well-formed reply a byte every 200 ms.
  const auto dripping = home.path() / "dripping.sock";
  FakeServer dripper(dripping, 8, [](int fd) {
    std::uint8_t buffer[256];
    ::recv(fd, buffer, sizeof buffer, 0);
    // The JSON alone is 17 bytes, so at 200 ms each the reply needs at least 3.4 s. Each byte is
    // prompt by itself, and only a deadline over the whole exchange can stop it at 1 s.
    const auto reply = lengthPrefixed(R"({"v":2,"ok":true})");
    for (std::uint8_t byte : reply) {
      // MSG_NOSIGNAL turns writing to a departed client into an error; without it SIGPIPE would
      // end the whole test process. The early return also lets the server's destructor finish
      // soon.
      if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(200ms);
    }
  });
  ASSERT_TRUE(dripper.bound());
  auto started = Clock::now();
  auto reply = exchange(dripping, RequestHeader{.v = 2, .cmd = "ping"}, std::nullopt, 1000ms);
  EXPECT_LT(Clock::now() - started, 1800ms);
  ASSERT_FALSE(reply.has_value());
  // The connection had been made, so giving up midway is reported differently from the helper
  // being unavailable, as in the second half.
  EXPECT_EQ(reply.error().helperError, HelperError::connectionClosed);

  // A server that never accepts, its queue full: connecting is bounded by the same deadline.
  const auto stuck = home.path() / "stuck.sock";
  FakeServer never(stuck, 0, nullptr);
  ASSERT_TRUE(never.bound());
  std::vector<ostrel::UniqueFd> queued;
  // Fills the queue until a connect is turned away, usually long before 64. The sockets are
  // non-blocking because a blocking connect would hang here once the queue is full.
  for (int i = 0; i < 64; ++i) {
    ostrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stuck.c_str());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
    // Closing a queued socket could change what the next client meets, so all of them stay open
    // until the test ends.
    queued.push_back(std::move(fd));
  }
  started = Clock::now();
  reply = exchange(stuck, RequestHeader{.v = 2, .cmd = "ping"}, std::nullopt, 500ms);
  EXPECT_LT(Clock::now() - started, 1500ms);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().helperError, HelperError::helperUnavailable);
}

TEST(HelperClient, AnImpostorHoldingTheSocketIsSentNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TemporaryHome home;
  const auto folder = home.dataHome() / "ostrel-dev/OCRHelper";
  std::filesystem::create_directories(folder);
  // Folders loosened so that another user can put a socket where the helper's belongs.
  for (auto path = folder; path != home.path().parent_path(); path = path.parent_path()) {
    ::chmod(path.c_str(), 0755);
  }
  ::chmod(folder.c_str(), 0777);
  const auto socket = folder / "ocr-helper.sock";

  // The impostor, as nobody: listens there and reports how many bytes each client sent.
  int ready[2], counts[2];
  // One pipe tells the parent that the listener is up, the other carries a byte count for each
  // client.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(counts), 0);
  // The child leaves only through _exit, so it never runs the parent's destructors, which would
  // include that of the temporary home, nor the rest of the tests.
  const pid_t impostor = ::fork();
  if (impostor == 0) {
    // The group goes first: once the process has given up root it may no longer change its group.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
    ostrel::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 8) != 0)
      ::_exit(4);
    ::chmod(socket.c_str(), 0777);
    ::write(ready[1], "r", 1);
    // Two rounds for the two clients below: the library call, then the command-line tool.
    for (int client = 0; client < 2; ++client) {
      ostrel::UniqueFd connection(::accept(listener.get(), nullptr, nullptr));
      // Would answer with forged text; first see what the client sends.
      std::uint32_t received = 0;
      std::uint8_t buffer[65536];
      timeval wait{2, 0};
      ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      // Ends when the client closes or when 2 s pass without data, so a client that connects and
      // stays silent cannot block the count.
      for (ssize_t got; (got = ::recv(connection.get(), buffer, sizeof buffer, 0)) > 0;) {
        received += static_cast<std::uint32_t>(got);
      }
      ::write(counts[1], &received, sizeof received);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(counts[1]);
  char signal = 0;
  // Blocks until the impostor listens. If the child ends early, the parent's copy of the write end
  // is already closed, so the read returns 0 and the test fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);

  auto png = readBytes(fixturePath("dialog_prefs_light_a_1x.png"));
  auto reply = exchange(
      socket,
      RequestHeader{
          .v = 2, .cmd = "recognize", .pngByteCount = static_cast<std::int64_t>(png.size())},
      png, 10s);
  ASSERT_FALSE(reply.has_value());
  // The whole PNG was offered, but the client checks who serves the socket before it sends, and
  // treats a foreign owner as no helper at all.
  EXPECT_EQ(reply.error().helperError, HelperError::helperUnavailable);
  EXPECT_NE(localizedDescription(reply.error())
                .find("is served by uid " + std::to_string(nobody->pw_uid) + ", not by this user"),
            std::string::npos)
      << localizedDescription(reply.error());

  // The command-line client says so and ends as for a helper that is not there.
  const auto tool =
      runProcess(OSTREL_CLIENT_TOOL_PATH,
                 {"recognize", fixturePath("dialog_prefs_light_a_1x.png").string()}, 30s);
  ASSERT_TRUE(tool.has_value());
  // 69 is EX_UNAVAILABLE in sysexits.h, the conventional status for a service that cannot be
  // reached.
  EXPECT_EQ(tool->exitStatus, 69);
  EXPECT_NE(tool->standardError.find("not by this user"), std::string::npos) << tool->standardError;
  EXPECT_EQ(tool->standardOutput, "");

  for (int client = 0; client < 2; ++client) {
    // Starts at 1 so that a read that delivers nothing cannot pass for a count of zero.
    std::uint32_t received = 1;
    ASSERT_EQ(::read(counts[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0u) << "client " << client << " sent the impostor something";
  }
  int status = 0;
  ::waitpid(impostor, &status, 0);
  // Status 0 means that the child changed user, listened and went through both rounds; its setup
  // failures use other codes.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(counts[0]);
}

}  // namespace
