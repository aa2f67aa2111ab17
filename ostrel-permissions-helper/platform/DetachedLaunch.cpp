#include "DetachedLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cstring>

extern char** environ;

std::expected<pid_t, std::string> launchDetached(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 bool searchPath) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);

  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGHUP);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  int problem = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (problem == 0) problem = posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  if (problem == 0) {
    problem = posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  if (problem == 0)
    problem = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (problem == 0)
    problem = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (problem == 0)
    problem = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (problem == 0) problem = posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = -1;
  if (problem == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    problem =
        searchPath
            ? ::posix_spawnp(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ)
            : ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (problem != 0) return std::unexpected(std::string(std::strerror(problem)));
  return pid;
}
