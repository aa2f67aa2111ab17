/*
 * Runs small shell scripts in place of the main application and checks how MainAppPermissionBridge
 * starts them, reads their output and hands back an answer. Each script is written into the
 * fixture's temporary home. The bridge works on the fixture's worker threads and posts the
 * finished job to the Inbox, and the test then runs that job on its own thread. A captured result
 * therefore changes only inside runNext, which has to be called once for each answer. Other tests
 * call ChildProcessRun and the text-cutting functions directly, without the bridge.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "ChildProcessRun.h"
#include "MainAppPermissionBridge.h"
#include "TemporaryHome.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;
using OstrelPermissionsHelperSupport::ProbeSnapshot;

// Both answers must stay on one line, because the status reader looks at a single line of output.
// The scripts wrap them in single quotes, so the text must not contain one.
constexpr std::string_view allTrue =
    R"({"screenRecording":true,"accessibility":true,"keyboardPost":true,"keyboardListen":true,"microphone":true,"camera":true,"calendar":true})";
// Differs from allTrue in the camera field, among others, which lets the overlapping-calls test
// tell whose answer arrived.
constexpr std::string_view micOnly =
    R"({"screenRecording":false,"accessibility":false,"keyboardPost":false,"keyboardListen":false,"microphone":true,"camera":false,"calendar":false})";

// Jobs handed back by the bridge, run on the test's own thread.
class Inbox {
 public:
  // The returned callable keeps a plain pointer to this Inbox, so the Inbox must outlive every
  // worker that may still post. It only queues the job and never runs it.
  MainAppPermissionBridge::Deliver deliverer() {
    return [this](std::function<void()> job) {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      ready_.notify_all();
    };
  }
  // Runs the next job; false when none arrives in time.
  bool runNext(std::chrono::milliseconds timeout = 30s) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before the first wait, so a job queued earlier is not missed, and a
    // spurious wakeup does not count as a job.
    if (!ready_.wait_for(lock, timeout, [this] { return !jobs_.empty(); })) return false;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // The job runs without the lock. Otherwise a job that led to another delivery on this thread
    // would block on the mutex it already holds.
    lock.unlock();
    job();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
};

class MainAppPermissionBridgeTest : public ::testing::Test {
 protected:
  TemporaryHome home;
  Inbox inbox;
  // Owns the bridge's worker threads; declared last, it joins them first.
  ostrel::OwnedThreads workers;

  std::string script(const std::string& name, const std::string& body, bool executable = true) {
    const auto path = home.path() / name;
    // The temporary stream closes the file at the end of this statement. That matters because
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), executable ? 0700 : 0600);
    return path.string();
  }

  HelperLaunchConfig configFor(std::string executable) {
    return {ostrel::Channel::development, home.path().string(), std::move(executable)};
  }

  // Drives one status request from start to answer and flattens the result, so callers see nullopt
  // when the bridge answered with nothing.
  std::optional<ProbeSnapshot> status(const HelperLaunchConfig& config, bool deep = false) {
    // The outer optional says whether the callback ran, the inner one what it was given. Only this
    // split separates "answered with nothing" from "never answered".
    std::optional<std::optional<ProbeSnapshot>> answer;
    const auto caller = std::this_thread::get_id();
    MainAppPermissionBridge::fetchStatus(workers, config, deep, inbox.deliverer(),
                                         [&](std::optional<ProbeSnapshot> result) {
                                           EXPECT_EQ(std::this_thread::get_id(), caller);
                                           answer = result;
                                         });
    EXPECT_FALSE(answer) << "the answer must not arrive inside the call";
    EXPECT_TRUE(inbox.runNext());
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::nullopt);
  }

  // A file that cannot be opened gives an empty list, not an error, and a last line without a line
  // feed is still returned.
  std::vector<std::string> lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

TEST_F(MainAppPermissionBridgeTest, ReadsTheFirstNonEmptyLineOfTheStatusOutput) {
  ProbeSnapshot micSnapshot;
  micSnapshot.microphone = true;
  const ProbeSnapshot everything{true, true, true, true, true, true, true};
  struct Case {
    std::string name;
    std::string body;
    std::optional<ProbeSnapshot> expected;
  };
  // A non-zero exit does not void the output: "exit-3" still yields its snapshot. In "blank-first"
  // the empty line is skipped and "done" is never considered. In "log-first" the first non-empty
  // line is not JSON, and the valid second line is not tried instead.
  const std::vector<Case> cases{
      {"exit-3", "echo '" + std::string(allTrue) + "'\nexit 3", everything},
      {"blank-first", "echo\necho '" + std::string(micOnly) + "'\necho done", micSnapshot},
      {"carriage-return", "printf '%s\\r\\n' '" + std::string(micOnly) + "'", micSnapshot},
      {"log-first", "echo 'probe starting'\necho '" + std::string(allTrue) + "'", std::nullopt},
      {"silent", "exit 0", std::nullopt},
      {"truncated", "printf '{\"microphone\":true'", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status(configFor(script(c.name, c.body))), c.expected) << c.name;
  }
}

TEST_F(MainAppPermissionBridgeTest, UnrunnablePathsStartNothing) {
  const auto marker = home.path() / "started";
  // The script would leave the marker and print a valid answer, so a wrongful start shows up both
  // in the file system and in the status result.
  const std::string body = "touch '" + marker.string() + "'\necho '" + std::string(allTrue) + "'";
  std::filesystem::create_directory(home.path() / "Folder.app");
  const std::vector<std::string> paths{"", (home.path() / "Folder.app").string(),
                                       script("not-executable", body, false),
                                       (home.path() / "missing").string()};
  for (const std::string& path : paths) {
    EXPECT_EQ(status(configFor(path)), std::nullopt) << path;
    bool requested = false;
    MainAppPermissionBridge::request(workers, GatePermission::camera, configFor(path),
                                     inbox.deliverer(), [&](std::string) { requested = true; });
    // Even when nothing can be started, the request still answers, and does so through the inbox
    // like a normal one.
    EXPECT_TRUE(inbox.runNext());
    EXPECT_TRUE(requested);
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(MainAppPermissionBridgeTest, PassesExactlyTheContractArguments) {
  const auto record = home.path() / "arguments";
  // Quoting "$@" keeps each argument whole on its own line. The script appends, so the record has
  // to be removed between runs or the arguments of two launches would mix.
  const std::string executable =
      script("recorder", "for a in \"$@\"; do echo \"$a\" >> '" + record.string() +
                             "'; done\necho '" + std::string(micOnly) + "'");
  const auto config = configFor(executable);

  bool requested = false;
  MainAppPermissionBridge::request(workers, GatePermission::inputMonitoring, config,
                                   inbox.deliverer(), [&](std::string) { requested = true; });
  ASSERT_TRUE(inbox.runNext());
  EXPECT_TRUE(requested);
  EXPECT_EQ(lines(record), (std::vector<std::string>{"--request-permission", "inputMonitoring"}));

  std::filesystem::remove(record);
  EXPECT_TRUE(status(config, true).has_value());
  EXPECT_EQ(lines(record),
            (std::vector<std::string>{"--permission-status", "--with-screen-probe"}));

  std::filesystem::remove(record);
  EXPECT_TRUE(status(config, false).has_value());
  EXPECT_EQ(lines(record), (std::vector<std::string>{"--permission-status"}));
}

TEST_F(MainAppPermissionBridgeTest, ARequestHandsBackWhatTheMainApplicationSaidOnStandardError) {
  // Three things must be left out of the reason: the text on standard output, the "Ostrel: "
  // prefix and the second line on standard error.
  const std::string executable =
      script("refuses",
             "echo ignored\necho 'Ostrel: microphone: no PipeWire or PulseAudio socket; join "
             "the \"audio\" group' >&2\necho 'second line' >&2");
  std::optional<std::string> reason;
  MainAppPermissionBridge::request(workers, GatePermission::microphone, configFor(executable),
                                   inbox.deliverer(), [&](std::string said) { reason = said; });
  ASSERT_TRUE(inbox.runNext());
  EXPECT_EQ(reason, "microphone: no PipeWire or PulseAudio socket; join the \"audio\" group");

  const std::string quiet = script("quiet", "echo '" + std::string(micOnly) + "'");
  MainAppPermissionBridge::request(workers, GatePermission::microphone, configFor(quiet),
                                   inbox.deliverer(), [&](std::string said) { reason = said; });
  ASSERT_TRUE(inbox.runNext());
  // The variable still held the earlier refusal, so an empty string proves that the second
  // callback ran and replaced it.
  EXPECT_EQ(reason, "");
}

TEST(GrantReason, OneLineWithoutPrefixControlsOrTooMuch) {
  struct Case {
    std::string said;
    std::string reason;
  };
  // The leading line feed is skipped and the prefix removed. The tab and the escape byte each
  // become a space, while the printable "[31m" stays. The limit is 300 bytes: 299 letters plus a
  // two-byte one make 301, so the cut would fall inside the last letter.
  const Case cases[] = {
      {"\nOstrel: camera: join the video group\nmore", "camera: join the video group"},
      {"no prefix\ttabbed\x1b[31m", "no prefix tabbed [31m"},
      {std::string(400, 'x'), std::string(300, 'x')},
      // A cut inside a two-byte letter drops the letter whole.
      {std::string(299, 'x') + "\u00e4", std::string(299, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainAppPermissionBridge::grantReason(c.said), c.reason) << c.said;
  }
}

TEST_F(MainAppPermissionBridgeTest, ChildSeesNullStreamsAndNoOtherDescriptors) {
  // A descriptor this process leaves open across exec must still not reach the child.
  const int leaky = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(leaky, 0);
  const auto report = home.path() / "descriptors";
  // The child becomes python, which reports its own descriptors and then answers.
  const std::string executable = script("fd-reporter", R"(exec python3 -c '
import os, sys
seen = []
for fd in os.listdir("/proc/self/fd"):
    try:
        seen.append(fd + " " + os.readlink("/proc/self/fd/" + fd))
    except OSError:
        pass
open(sys.argv[1], "w").write("\n".join(seen) + "\n")
print(sys.argv[2])
' ')" + report.string() + "' '" + std::string(micOnly) + "'");
  EXPECT_TRUE(status(configFor(executable)).has_value());
  ::close(leaky);

  // Looking up a descriptor that was not reported yields an empty string, so a missing stream
  // fails its check below like a wrong one.
  std::map<std::string, std::string> descriptors;
  for (const std::string& line : lines(report)) {
    // Splitting at the first blank turns "1 pipe:[42]" into key "1" and value "pipe:[42]", and
    // keeps targets that contain blanks whole.
    const auto blank = line.find(' ');
    descriptors[line.substr(0, blank)] = line.substr(blank + 1);
  }
  EXPECT_EQ(descriptors["0"], "/dev/null");
  EXPECT_EQ(descriptors["2"], "/dev/null");
  EXPECT_THAT(descriptors["1"], ::testing::StartsWith("pipe:"));
  for (const auto& [fd, target] : descriptors) {
    // Only the three standard streams, and the listing's own handle on /proc.
    if (fd == "0" || fd == "1" || fd == "2" || target.starts_with("/proc/")) continue;
    ADD_FAILURE() << "descriptor " << fd << " (" << target << ") reached the child";
  }
}

TEST_F(MainAppPermissionBridgeTest, ChildThatNeverFinishesIsKilledAndReaped) {
  const auto pidFile = home.path() / "pid";
  struct Case {
    std::string name;
    std::string body;
  };
  // The exec keeps the process ID that the shell wrote, so the file names the sleeping process
  // itself. The second case closes standard output, so its reader meets end of file while the
  // child lives on, and the time limit must cover that wait too.
  const Case cases[] = {
      {"sleeper",
       "echo $$ > '" + pidFile.string() + "'\necho '" + std::string(allTrue) + "'\nexec sleep 600"},
      {"closed-output", "echo $$ > '" + pidFile.string() + "'\nexec >&-\nexec sleep 600"},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const auto output = ChildProcessRun::runToEnd(script(c.name, c.body), {}, 300ms);
    // The sleeper had already printed a full answer, yet a run that hits its limit returns no
    // output at all.
    EXPECT_FALSE(output) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Each script overwrites the file, so the first line belongs to the current case. An empty
    // file makes at() throw, which fails the test.
    const pid_t child = std::stoi(lines(pidFile).at(0));
    // Reaped: the process ID no longer names a process (not even a zombie).
    EXPECT_EQ(::kill(child, 0), -1) << c.name;
    EXPECT_EQ(errno, ESRCH);
  }
}

// The bridge's owner going (here: asking its workers to stop) kills a child still running,
// reaps it and answers with nothing, long before the child's time limit.
TEST_F(MainAppPermissionBridgeTest, StoppedWorkersKillTheirChildAndAnswerWithNothing) {
  const auto pidFile = home.path() / "pid";
  const auto config =
      configFor(script("sleeper", "echo $$ > '" + pidFile.string() + "'\nexec sleep 600"));
  std::optional<std::optional<ProbeSnapshot>> answer;
  MainAppPermissionBridge::fetchStatus(
      workers, config, false, inbox.deliverer(),
      [&](std::optional<ProbeSnapshot> result) { answer = result; });
  const auto started = std::chrono::steady_clock::now();
  // The shell creates the file before echo writes into it, so existence alone is not enough.
  // Waiting for the process ID makes sure the stop hits a running child.
  while (!std::filesystem::exists(pidFile) || lines(pidFile).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now() - started, 10s) << "the child never started";
    std::this_thread::sleep_for(10ms);
  }
  workers.requestStop();
  ASSERT_TRUE(inbox.runNext(5s));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, std::nullopt);
  // Lets the workers finish completely before the test looks for the process.
  workers.waitUntilIdle();
  const pid_t child = std::stoi(lines(pidFile).at(0));
  EXPECT_EQ(::kill(child, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(MainAppPermissionBridgeTest, OverlappingCallsEachGetTheirOwnAnswer) {
  // The slow call starts first but finishes last, so the expected order shows that answers arrive
  // by completion and that one call does not hold up the other.
  const std::string slow = script("slow", "sleep 0.3\necho '" + std::string(allTrue) + "'");
  const std::string fast = script("fast", "echo '" + std::string(micOnly) + "'");
  std::vector<std::string> order;
  MainAppPermissionBridge::fetchStatus(workers, configFor(slow), false, inbox.deliverer(),
                                       [&](auto result) {
                                         EXPECT_TRUE(result && result->camera);
                                         order.push_back("slow");
                                       });
  MainAppPermissionBridge::fetchStatus(workers, configFor(fast), false, inbox.deliverer(),
                                       [&](auto result) {
                                         EXPECT_TRUE(result && !result->camera);
                                         order.push_back("fast");
                                       });
  ASSERT_TRUE(inbox.runNext());
  ASSERT_TRUE(inbox.runNext());
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

TEST(FirstOutputPiece, CutsAtLineFeedsAndSkipsEmptyPieces) {
  struct Case {
    std::string_view output;
    std::string_view piece;
  };
  // Only a line feed cuts: "a\r\n" keeps its carriage return. Text without any line feed is
  // returned whole.
  const Case cases[] = {{"", ""},          {"\n\n", ""},     {"a\nb", "a"},
                        {"\n\na\nb", "a"}, {"a\r\n", "a\r"}, {"abc", "abc"}};
  for (const Case& c : cases) {
    EXPECT_EQ(MainAppPermissionBridge::firstOutputPiece(c.output), c.piece) << c.output;
  }
}

}  // namespace
}  // namespace ostrel::testing
