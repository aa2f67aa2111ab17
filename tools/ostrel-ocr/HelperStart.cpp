/*
 * Works out, from where the running program lies, the command that starts the helper and the paths
 * of programs in the same bundle. An installed layout is tried before a build folder, and the bare
 * program name is the last resort.
 */
#include "HelperStart.h"

#include <system_error>

namespace {

bool present(const std::filesystem::path& path) {
  // With an error code exists does not throw; a path that cannot be examined counts as absent.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::string helperStartCommand(ostrel::Channel channel, const std::filesystem::path& program) {
  const std::string name(toString(channel));
  // /usr/bin/ostrel-ocr gives the folder /usr/bin and from that the prefix /usr.
  const std::filesystem::path folder = program.parent_path();
  // Installed: <prefix>/bin/ostrel-ocr beside <prefix>/lib/systemd/user/ and the bundle.
  const std::filesystem::path prefix = folder.parent_path();
  if (present(prefix / OSTREL_INSTALLED_UNIT_DIR / "ostrel-ocr-helper@.service")) {
    return "systemctl --user start ostrel-ocr-helper@" + name + ".service";
  }
  for (const std::filesystem::path& helper :
       {prefix / OSTREL_INSTALLED_BUNDLE_BIN_DIR / "OstrelOCRHelper",
        // A build folder: <build>/tools/ostrel-ocr beside <build>/Ostrel.app.
        prefix / "Ostrel.app/Contents/MacOS/OstrelOCRHelper"}) {
    if (present(helper)) return helper.lexically_normal().string() + " --channel " + name + " &";
  }
  return "OstrelOCRHelper --channel " + name + " &";
}

namespace {

std::filesystem::path thisProgram() {
  std::error_code error;
  // The link leads to the executable itself, even when it was started through a symbolic link.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self;
}

}  // namespace

std::string helperStartCommand(ostrel::Channel channel) {
  return helperStartCommand(channel, thisProgram());
}

std::string bundledProgram(const std::string& name) {
  const std::filesystem::path prefix = thisProgram().parent_path().parent_path();
  for (const std::filesystem::path& program : {prefix / OSTREL_INSTALLED_BUNDLE_BIN_DIR / name,
                                               prefix / "Ostrel.app/Contents/MacOS" / name}) {
    if (present(program)) return program.lexically_normal().string();
  }
  return name;
}
