/*
 * Decides which user the test sessions run as and starts, copies for and stops programs on that
 * user's behalf. sessionUser() comes first, since the SessionUser it fills decides whether a
 * command is put behind runuser. Both ways of starting a program go through env -i, so nothing
 * leaks in from the tests' environment.
 */
#include "SessionUser.h"

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

namespace ostrel::testing {

namespace {

constexpr const char* testUser = "ostrel-sway-test";
constexpr const char* searchPath = "/usr/local/bin:/usr/bin:/bin";

std::vector<std::string> asUser(const SessionUser& user) {
  if (user.switched) return {"/usr/sbin/runuser", "-u", testUser, "--"};
  return {};
}

}  // namespace

bool sessionUser(SessionUser& user, std::string& problem) {
  if (::geteuid() != 0) {
    user = {::geteuid(), ::getegid(), false};
    return true;
  }
  if (::getpwnam(testUser) == nullptr) {
    runCommand({"/usr/sbin/useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                "--shell", "/usr/sbin/nologin", testUser});
  }
  // This second lookup decides, not useradd's exit status, so an account that another process
  // created in the meantime serves as well.
  const passwd* entry = ::getpwnam(testUser);
  if (entry == nullptr) {
    problem = std::string("cannot create the test user ") + testUser;
    return false;
  }
  user = {entry->pw_uid, entry->pw_gid, true};
  return true;
}

pid_t spawnAsUser(const SessionUser& user, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment,
                  const std::filesystem::path& logFile) {
  // sh redirects the program's output to its log; env -i gives it exactly this environment.
  std::vector<std::string> command = asUser(user);
  command.push_back("/usr/bin/env");
  command.push_back("-i");
  command.push_back("PATH=" + std::string(searchPath));
  for (const auto& variable : environment) command.push_back(variable);
  command.push_back("/bin/sh");
  command.push_back("-c");
  // sh takes the first word after the script as $0 and the rest as $@, so {"sway", "-c", "f"}
  // becomes exec "sway" "-c" "f". The redirection is done as the target user, who must be able to
  // write to the log's folder.
  command.push_back("exec \"$0\" \"$@\" >" + shellQuoted(logFile.string()) + " 2>&1");
  for (const auto& argument : arguments) command.push_back(argument);
  // The pointers lead into the strings of `command`, which must not change from here on. Building
  // the array before the fork leaves the child only system calls to make.
  std::vector<char*> argv;
  for (auto& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // A failed fork gives -1, which stopProcess() ignores.
  return pid;
}

CommandOutcome runAsUser(const SessionUser& user, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout) {
  std::vector<std::string> command = asUser(user);
  command.push_back("/usr/bin/env");
  command.push_back("-i");
  command.push_back("PATH=" + std::string(searchPath));
  for (const auto& variable : environment) command.push_back(variable);
  for (const auto& argument : arguments) command.push_back(argument);
  return runCommand(command, timeout);
}

std::string userCopy(const SessionUser& user, const std::filesystem::path& program,
                     const std::filesystem::path& folder) {
  // Only the file name is kept, so a second program of the same name replaces the first copy.
  const auto copy = folder / program.filename();
  std::error_code error;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error || ::chown(copy.c_str(), user.uid, user.gid) != 0) return program.string();
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all, error);
  return copy.string();
}

std::vector<std::string> logLinesUnder(const std::filesystem::path& home, const std::string& text) {
  std::vector<std::string> lines;
  std::error_code error;
  std::set<std::filesystem::path> read;  // a log may be reached through a link as well
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
    // insert() reports false for a real path seen before, so a log reached through a link is not
    // counted twice.
    if (entry.path().extension() != ".log" ||
        !read.insert(std::filesystem::canonical(entry.path(), error)).second)
      continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      // Everything up to the first space is taken as the time stamp: "12:00:01 window found"
      // becomes "window found". `text` is sought in the remainder only.
      const auto stamp = line.find(' ');
      const std::string bare = stamp == std::string::npos ? line : line.substr(stamp + 1);
      if (bare.find(text) != std::string::npos) lines.push_back(bare);
    }
  }
  return lines;
}

// A single quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote
// and opens them again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

void stopProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  // 150 tries of 20 ms make the three seconds. The waitpid that sees the exit also reaps the
  // child.
  for (int i = 0; i < 150 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(20'000);
  // For a child reaped in the loop this returns -1, not 0, so no SIGKILL goes to a process id that
  // may have been reused.
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // Makes a second call with the same variable do nothing.
  pid = -1;
}

}  // namespace ostrel::testing
