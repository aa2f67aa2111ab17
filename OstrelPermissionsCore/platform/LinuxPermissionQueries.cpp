/*
 * Answers each permission question on Linux from what the process can reach: an X server's pixels
 * and extensions, device nodes, and sockets in the runtime directory. The factory at the end looks
 * at the desktop session and returns either this X11 implementation alone or a Wayland one that
 * holds it and passes the device questions on to it. The X connection is opened by the first
 * question that needs it and then kept, so noticing a display that appears later takes a new
 * object.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "DeviceAccess.h"
#include "SystemPermissionQueries.h"
#include "WaylandPermissionQueries.h"
#include "XServerQueries.h"

namespace PermissionsProbe {

namespace {

using PermissionsPlatform::Access;
using PermissionsPlatform::XServerQueries;

// X11 with device nodes: the display answers for the screen and for driving other clients'
// input; device nodes and the sound server's sockets answer for the rest. One display
// connection serves every question of one snapshot.
class LinuxPermissionQueries final : public PermissionQueries {
 public:
  bool screenCapturePreflight() override {
    const XServerQueries* x = display();
    return x != nullptr && x->canReadRootPixels();
  }

  bool accessibilityTrusted() override {
    const XServerQueries* x = display();
    return x != nullptr && x->offersXTest();
  }

  // Needs no display, like the microphone and camera answers, so the Wayland queries can forward
  // to it without an X connection being opened.
  bool postEventAccess() override {
    return PermissionsPlatform::mayOpen("/dev/uinput", Access::write);
  }

  bool listenEventAccess() override {
    if (const XServerQueries* x = display(); x != nullptr && x->offersRawInputEvents()) {
      return true;
    }
    return PermissionsPlatform::anyMayOpen("/dev/input", "event*", Access::read);
  }

  bool microphoneAuthorized() override {
    // A relative path is ignored, as the XDG base directory rules ask. With the variable unset or
    // relative, the PCM nodes alone decide.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
      const std::filesystem::path directory(runtime);
      if (PermissionsPlatform::socketExists(directory / "pipewire-0") ||
          PermissionsPlatform::socketExists(directory / "pulse" / "native")) {
        return true;
      }
    }
    return PermissionsPlatform::anyMayOpen("/dev/snd", "pcmC*D*c", Access::readWrite);
  }

  bool cameraAuthorized() override {
    return PermissionsPlatform::anyMayOpen("/dev", "video*", Access::readWrite);
  }

  // Nothing on this platform withholds calendar data from a process.
  bool calendarAuthorized() override { return true; }

  // No display gives nullopt, while a display that lists no screens gives 0;
  // screenCaptureKitAuthorizationAvailable turns both into false.
  std::optional<std::size_t> capturableScreenCount() override {
    const XServerQueries* x = display();
    if (x == nullptr) return std::nullopt;
    return x->screenCount();
  }

 private:
  const XServerQueries* display() {
    if (!connectionTried_) {
      // Set before connecting, so a failed attempt is remembered too and later questions get null
      // at once.
      connectionTried_ = true;
      connection_ = XServerQueries::connect();
    }
    return connection_ ? &*connection_ : nullptr;
  }

  bool connectionTried_ = false;
  std::optional<XServerQueries> connection_;
};

}  // namespace

std::unique_ptr<PermissionQueries> makeSystemPermissionQueries() {
  const ostrel::DesktopSession session = ostrel::currentDesktopSession();
  if (PermissionsPlatform::answersThroughWaylandDesktop(session))
    return PermissionsPlatform::makeWaylandPermissionQueries(
        std::make_unique<LinuxPermissionQueries>(),
        session.family == ostrel::DesktopFamily::wlroots);
  return std::make_unique<LinuxPermissionQueries>();
}

}  // namespace PermissionsProbe
