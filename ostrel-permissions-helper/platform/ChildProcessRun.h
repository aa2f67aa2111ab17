#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Runs the main application's executable as a child and collects its standard output.
namespace ChildProcessRun {

// A regular file this user may execute.
bool isExecutableFile(const std::string& path);

// Starts `executable` with `arguments` (after its own path): standard input and standard error
// on /dev/null, standard output a pipe, environment and working directory inherited, default
// signal dispositions, no other descriptor open. Reads the pipe to end of file and reaps the
// child. None when the child cannot be started or has not finished within `timeLimit` or
// before `stop` is requested (it is then killed and reaped). Blocks the calling thread.
std::optional<std::string> runToEnd(const std::string& executable,
                                    const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds timeLimit, std::stop_token stop = {});
// The same with standard output on /dev/null and standard error collected instead.
std::optional<std::string> runToEndForErrors(const std::string& executable,
                                             const std::vector<std::string>& arguments,
                                             std::chrono::milliseconds timeLimit,
                                             std::stop_token stop = {});

}  // namespace ChildProcessRun
