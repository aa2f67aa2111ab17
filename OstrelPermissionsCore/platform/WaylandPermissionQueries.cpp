#include "WaylandPermissionQueries.h"

#include "DeviceAccess.h"
#include "ScreenCaptureAccess.h"
#include "SessionBus.h"

namespace PermissionsPlatform {

namespace {

// Each question to a session service gets this long; the probe must stay cheap.
constexpr std::int64_t serviceWaitMs = 2000;

ostrel::desktop::bus::Budget serviceBudget() {
  return {ostrel::bootDeadlineAfter(serviceWaitMs), {}};
}

// The AT-SPI bus launcher answers on the session bus, and says assistive technologies are on.
bool accessibilityBusEnabled(sd_bus* bus) {
  ostrel::desktop::bus::Message get = ostrel::desktop::bus::methodCall(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
  if (!get || sd_bus_message_append(get.get(), "ss", "org.a11y.Status", "IsEnabled") < 0)
    return false;
  auto enabled = ostrel::desktop::bus::call(bus, get.get(), serviceBudget());
  int value = 0;
  if (!enabled || ostrel::desktop::bus::isErrorReply(enabled->get()) ||
      sd_bus_message_read(enabled->get(), "v", "b", &value) < 0 || !value)
    return false;
  ostrel::desktop::bus::Message address = ostrel::desktop::bus::methodCall(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  if (!address) return false;
  auto reply = ostrel::desktop::bus::call(bus, address.get(), serviceBudget());
  const char* text = nullptr;
  return reply && !ostrel::desktop::bus::isErrorReply(reply->get()) &&
         sd_bus_message_read(reply->get(), "s", &text) > 0 && text && *text;
}

class WaylandPermissionQueries final : public PermissionsProbe::PermissionQueries {
 public:
  WaylandPermissionQueries(std::unique_ptr<PermissionsProbe::PermissionQueries> devices,
                           bool compositorCopy)
      : devices_(std::move(devices)), compositorCopy_(compositorCopy) {}

  // The path the OCR capture would take answers, so the two never disagree.
  bool screenCapturePreflight() override {
    return ostrel::desktop::wayland::screenPath(compositorCopy_, serviceBudget()) !=
           ostrel::desktop::wayland::ScreenPath::none;
  }

  bool accessibilityTrusted() override {
    sd_bus* bus = sessionBus();
    return bus && accessibilityBusEnabled(bus);
  }

  bool postEventAccess() override { return devices_->postEventAccess(); }

  // X input extensions only reach X clients here: the devices decide.
  bool listenEventAccess() override { return anyMayOpen("/dev/input", "event*", Access::read); }

  bool microphoneAuthorized() override { return devices_->microphoneAuthorized(); }
  bool cameraAuthorized() override { return devices_->cameraAuthorized(); }
  bool calendarAuthorized() override { return devices_->calendarAuthorized(); }

  // No deeper question than the portal's own: a granted portal is one capturable layout.
  std::optional<std::size_t> capturableScreenCount() override {
    if (!screenCapturePreflight()) return std::nullopt;
    return 1;
  }

 private:
  sd_bus* sessionBus() {
    if (!busTried_) {
      busTried_ = true;
      if (auto opened = ostrel::desktop::bus::openSessionBus()) bus_ = std::move(*opened);
    }
    return bus_.get();
  }

  std::unique_ptr<PermissionsProbe::PermissionQueries> devices_;
  bool compositorCopy_;
  bool busTried_ = false;
  ostrel::desktop::bus::Bus bus_;
};

}  // namespace

bool answersThroughWaylandDesktop(const ostrel::DesktopSession& session) {
  return session.wayland && session.family != ostrel::DesktopFamily::other;
}

std::unique_ptr<PermissionsProbe::PermissionQueries> makeWaylandPermissionQueries(
    std::unique_ptr<PermissionsProbe::PermissionQueries> devices, bool compositorCopy) {
  return std::make_unique<WaylandPermissionQueries>(std::move(devices), compositorCopy);
}

}  // namespace PermissionsPlatform
