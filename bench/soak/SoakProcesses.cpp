/*
 * Starts a helper in its own home directory, waits for it to warm up, and tracks its peak resource
 * use from a background thread. The path functions mirror the data directory that the constructor
 * passes in XDG_DATA_HOME, so the two must change together. Monitor takes only a process ID and
 * does not own the process.
 */
#include "SoakProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "OstrelOCRCore/HelperConnection.h"

extern char** environ;

namespace soak {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

HelperProcess::HelperProcess(const std::vector<std::string>& command,
                             const std::filesystem::path& home,
                             const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  environment.push_back("HOME=" + home.string());
  environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
  environment.push_back("XDG_STATE_HOME=" + (home / "state").string());
  environment.push_back("OSTREL_OCR_HELPER_CHANNEL=development");
  environment.insert(environment.end(), extra.begin(), extra.end());
  // These pointers refer into the strings above, so they are taken only once each list is
  // complete, and both lists must outlive the spawn call. A null pointer ends each array.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

HelperProcess::~HelperProcess() {
  // A failed spawn or a finished wait leaves -1 here, and kill with -1 would signal every process
  // this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::optional<double> HelperProcess::waitForExit(std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  while (Clock::now() - start < limit) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // The process has been reaped and its number may be reused, so the destructor must not
      // signal it.
      pid_ = -1;
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// The thread is declared last: the mutex and peak exist before it starts, and on destruction it is
// stopped and joined before they go.
Monitor::Monitor(pid_t pid) : pid_(pid), thread_([this](std::stop_token stop) { run(stop); }) {}

ProcessStats Monitor::peakSinceReset() {
  std::lock_guard lock(mutex_);
  return peak_;
}

void Monitor::reset() {
  std::lock_guard lock(mutex_);
  peak_ = processStats(pid_);
}

void Monitor::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // Sampled outside the lock so that peakSinceReset need not wait for this read of /proc.
    const ProcessStats now = processStats(pid_);
    {
      std::lock_guard lock(mutex_);
      // Fields peak separately: 100 kB with 3 threads, then 80 kB with 5, is kept as 100 kB and 5.
      peak_.rssKB = std::max(peak_.rssKB, now.rssKB);
      peak_.threads = std::max(peak_.threads, now.threads);
      peak_.descriptors = std::max(peak_.descriptors, now.descriptors);
    }
    std::this_thread::sleep_for(20ms);
  }
}

std::filesystem::path helperSocket(const std::filesystem::path& home) {
  return home / "data/ostrel-dev/OCRHelper/ocr-helper.sock";
}

std::filesystem::path helperPidFile(const std::filesystem::path& home) {
  return home / "data/ostrel-dev/OCRHelper/ocr-helper.pid";
}

void waitUntilReady(const std::filesystem::path& home) {
  // Allows about 20 s (2,000 waits of 10 ms) for the file. Running out of tries, here or below, is
  // not reported to the caller.
  for (int i = 0; i < 2000 && !std::filesystem::exists(helperPidFile(home)); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  using namespace OstrelOCRHelperSupport;
  (void)exchange(helperSocket(home), {.v = 2, .cmd = "prewarm"}, std::nullopt, 10s);
  for (int i = 0; i < 600; ++i) {
    auto status = exchange(helperSocket(home), {.v = 2, .cmd = "ready"}, std::nullopt, 10s);
    if (status && status->ready.value_or(false)) return;
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace soak
