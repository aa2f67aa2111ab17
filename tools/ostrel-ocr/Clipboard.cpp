/*
 * Puts text on the desktop's clipboard by running a command-line tool. copyToClipboard() lists the
 * tools that suit the session, onPath() finds the first one installed, and runTool() feeds it the
 * text through a pipe and turns its exit into a result. Variables are read through the
 * `environment` argument, and an empty optional means the copy succeeded.
 */
#include "Clipboard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ostrel/ChildProcess.h"
#include "ostrel/UniqueFd.h"

namespace {

struct ClipboardTool {
  std::string_view program;
  std::vector<std::string> arguments;
  std::string_view package;  // Debian's
};

// The first place on PATH that holds `program` as an executable file.
std::optional<std::string> onPath(std::string_view program, const Environment& environment) {
  const std::string path = environment("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  // The comparison includes the end so that an empty last entry counts. "/bin:" has size 5 and its
  // colon at 4, so start becomes 5 and one more, empty folder is tried.
  while (start <= path.size()) {
    const std::size_t colon = path.find(':', start);
    const std::string folder =
        path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty entry in PATH means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".",
    // then /bin.
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + std::string(program);
    std::error_code error;
    // Folders usually have the execute bit as well, so access() alone would accept a folder of
    // that name.
    if (std::filesystem::is_regular_file(candidate, error) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

// Hands `text` to the tool on its standard input and waits for it to take it.
std::optional<Failure> runTool(const std::string& executable, const ClipboardTool& tool,
                               const std::string& text) {
  const auto failed = [&](const std::string& why) {
    return Failure{
        exitIOError, "copy_failed",
        std::string(tool.program) + " did not put the text on the clipboard (" + why + ")"};
  };
  int ends[2];
  // Close-on-exec keeps the write end out of the tool; if it held a copy, it would never see the
  // end of its input.
  if (::pipe2(ends, O_CLOEXEC) != 0) return failed(std::strerror(errno));
  ostrel::UniqueFd readEnd(ends[0]);
  ostrel::UniqueFd writeEnd(ends[1]);
  // The tool stays behind to serve the clipboard: it must not hold our output streams open.
  const auto pid = ostrel::spawnProcess(ostrel::SpawnOptions{
      .executable = executable,
      .arguments = tool.arguments,
      .standardInput = ostrel::ChildStream::to(readEnd.get()),
      .standardOutput = ostrel::ChildStream::null(),
      .standardError = ostrel::ChildStream::null(),
  });
  // Our copy of the read end has to go, or a write to a full pipe could block for good after the
  // tool has quit.
  readEnd.reset();
  if (!pid) return failed(std::strerror(pid.error()));
  std::size_t written = 0;
  // A pipe may take only part of a long text, so writing resumes at `written`. An interrupted call
  // is repeated; other errors leave `written` short, which is checked after the exit status.
  while (written < text.size()) {
    const ssize_t done = ::write(writeEnd.get(), text.data() + written, text.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    written += static_cast<std::size_t>(done);
  }
  // Closing marks the end of the text. It must come before the wait, because the tool reads until
  // then.
  writeEnd.reset();
  const std::optional<int> status = ostrel::waitForExit(*pid, std::chrono::seconds(10));
  if (!status) {
    // The process is still ours after the time limit, so it is killed and reaped before the
    // failure is returned.
    ostrel::killAndReap(*pid);
    return failed("it did not finish within 10 s");
  }
  if (*status != 0) return failed("exit status " + std::to_string(*status));
  if (written < text.size()) return failed("it did not read all of the text");
  return std::nullopt;
}

}  // namespace

std::optional<Failure> copyToClipboard(const std::string& text, const Environment& environment) {
  // A variable that is set but empty counts as unset.
  const auto isSet = [&](std::string_view name) {
    const auto value = environment(name);
    return value && !value->empty();
  };
  const bool wayland = isSet("WAYLAND_DISPLAY");
  const bool x11 = isSet("DISPLAY");
  std::vector<ClipboardTool> tools;
  // Order is preference: with both variables set, wl-copy is tried before the X11 tools.
  if (wayland) tools.push_back({"wl-copy", {}, "wl-clipboard"});
  if (x11) {
    tools.push_back({"xclip", {"-selection", "clipboard", "-in"}, "xclip"});
    tools.push_back({"xsel", {"--clipboard", "--input"}, "xsel"});
  }
  if (tools.empty()) {
    return Failure{exitIOError, "no_clipboard",
                   "--copy needs a desktop session: neither WAYLAND_DISPLAY nor DISPLAY is set"};
  }
  for (const ClipboardTool& tool : tools) {
    // Only the first tool found is run. If it fails, its failure is the answer and the next tool
    // is not tried.
    if (auto executable = onPath(tool.program, environment))
      return runTool(*executable, tool, text);
  }
  const std::string install = wayland ? "install wl-clipboard (sudo apt install wl-clipboard)"
                                      : "install xclip or xsel (sudo apt install xclip)";
  return Failure{exitIOError, "no_clipboard",
                 std::string("--copy found no clipboard tool for this ") +
                     (wayland ? "Wayland" : "X11") + " session: " + install};
}
