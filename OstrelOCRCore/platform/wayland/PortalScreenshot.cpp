#include "PortalScreenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "ImageCodec.h"
#include "ostrel/UniqueFd.h"

namespace ostrel::wayland {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* storeService = "org.freedesktop.impl.portal.PermissionStore";
constexpr const char* storePath = "/org/freedesktop/impl/portal/PermissionStore";
// A screenshot file larger than this is not one we asked for.
constexpr off_t maxScreenshotFileBytes = 512L << 20;

BusMessage methodCall(sd_bus* bus, const char* service, const char* path, const char* interface,
                      const char* member) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, service, path, interface, member) < 0)
    return nullptr;
  return BusMessage(raw);
}

bool isErrorReply(sd_bus_message* reply) {
  return sd_bus_message_is_method_error(reply, nullptr) > 0;
}

OCRErrorCode errorOfReply(sd_bus_message* reply) {
  for (const char* missing :
       {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.UnknownObject",
        "org.freedesktop.DBus.Error.UnknownInterface", "org.freedesktop.DBus.Error.UnknownMethod",
        "org.freedesktop.DBus.Error.NameHasNoOwner"}) {
    if (sd_bus_message_is_method_error(reply, missing) > 0)
      return errorCode(WindowCaptureError::displayUnavailable);
  }
  if (sd_bus_message_is_method_error(reply, "org.freedesktop.DBus.Error.AccessDenied") > 0 ||
      sd_bus_message_is_method_error(reply, "org.freedesktop.portal.Error.NotAllowed") > 0)
    return errorCode(WindowCaptureError::permissionDenied);
  return errorCode(WindowCaptureError::captureFailed);
}

// Whether the store's reply (a{sas} permissions, v data) grants "yes" to unsandboxed programs,
// which the portal knows by the empty application ID.
bool grantsHostPrograms(sd_bus_message* reply) {
  if (sd_bus_message_enter_container(reply, 'a', "{sas}") <= 0) return false;
  bool granted = false;
  while (sd_bus_message_enter_container(reply, 'e', "sas") > 0) {
    const char* app = nullptr;
    if (sd_bus_message_read(reply, "s", &app) < 0) return false;
    if (sd_bus_message_enter_container(reply, 'a', "s") <= 0) return false;
    const char* value = nullptr;
    while (sd_bus_message_read(reply, "s", &value) > 0) {
      if (app && *app == '\0' && value && std::strcmp(value, "yes") == 0) granted = true;
    }
    if (sd_bus_message_exit_container(reply) < 0 || sd_bus_message_exit_container(reply) < 0)
      return false;
  }
  return granted;
}

std::string handleToken() {
  static std::atomic<unsigned> counter{0};
  return "ostrel" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

struct PendingResponse {
  std::string handle;             // the request object the portal named
  std::string portal;             // the portal's unique name, from its reply
  std::vector<BusMessage> early;  // responses seen before the reply named the handle
  BusMessage response;

  bool matches(sd_bus_message* message) const {
    const char* sender = sd_bus_message_get_sender(message);
    const char* path = sd_bus_message_get_path(message);
    return sender && path && portal == sender && handle == path;
  }
};

int onResponse(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto& pending = *static_cast<PendingResponse*>(userdata);
  if (pending.response) return 0;
  if (pending.handle.empty())
    pending.early.emplace_back(sd_bus_message_ref(message));
  else if (pending.matches(message))
    pending.response.reset(sd_bus_message_ref(message));
  return 0;
}

// The "uri" of a Response's results (a{sv}).
std::optional<std::string> uriOf(sd_bus_message* response) {
  if (sd_bus_message_enter_container(response, 'a', "{sv}") <= 0) return std::nullopt;
  std::optional<std::string> uri;
  while (sd_bus_message_enter_container(response, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(response, "s", &key) < 0) return std::nullopt;
    const char* value = nullptr;
    if (key && std::strcmp(key, "uri") == 0 &&
        sd_bus_message_read(response, "v", "s", &value) > 0) {
      if (value) uri = value;
    } else if (sd_bus_message_skip(response, "v") < 0) {
      return std::nullopt;
    }
    if (sd_bus_message_exit_container(response) < 0) return std::nullopt;
  }
  return uri;
}

// Reads and removes the portal's file: it holds the whole screen and is of no use after.
std::optional<Bitmap> takeScreenshotFile(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      info.st_size > maxScreenshotFileBytes)
    return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  // Only the file we read, and only when it is ours to remove.
  struct stat now {};
  if (info.st_uid == ::geteuid() && ::lstat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev &&
      now.st_ino == info.st_ino)
    ::unlink(path.c_str());
  return decodePNG(bytes);
}

}  // namespace

std::optional<std::string> localPathOfFileURI(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  // "file://localhost/..." names this machine as well.
  if (uri.starts_with("localhost/")) uri.remove_prefix(std::string_view("localhost").size());
  if (!uri.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (i + 2 >= uri.size()) return std::nullopt;
    const int high = hex(uri[i + 1]), low = hex(uri[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

bool portalScreenshotGranted(sd_bus* bus, const WindowSystemBudget& budget) {
  BusMessage offered =
      methodCall(bus, portalService, portalPath, "org.freedesktop.DBus.Properties", "Get");
  if (!offered || sd_bus_message_append(offered.get(), "ss", "org.freedesktop.portal.Screenshot",
                                        "version") < 0)
    return false;
  auto version = callWithin(bus, offered.get(), budget);
  if (!version || isErrorReply(version->get())) return false;

  BusMessage lookup = methodCall(bus, storeService, storePath,
                                 "org.freedesktop.impl.portal.PermissionStore", "Lookup");
  if (!lookup || sd_bus_message_append(lookup.get(), "ss", "screenshot", "screenshot") < 0)
    return false;
  auto permissions = callWithin(bus, lookup.get(), budget);
  return permissions && !isErrorReply(permissions->get()) && grantsHostPrograms(permissions->get());
}

std::expected<Bitmap, OCRErrorCode> portalScreenshot(sd_bus* bus,
                                                     const WindowSystemBudget& budget) {
  PendingResponse pending;
  sd_bus_slot* rawMatch = nullptr;
  if (sd_bus_add_match_async(bus, &rawMatch,
                             "type='signal',sender='org.freedesktop.portal.Desktop',"
                             "interface='org.freedesktop.portal.Request',member='Response'",
                             onResponse, nullptr, &pending) < 0)
    return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  BusSlot match(rawMatch);

  BusMessage call =
      methodCall(bus, portalService, portalPath, "org.freedesktop.portal.Screenshot", "Screenshot");
  const std::string token = handleToken();
  if (!call || sd_bus_message_append(call.get(), "sa{sv}", "", 3, "handle_token", "s",
                                     token.c_str(), "interactive", "b", 0, "modal", "b", 0) < 0)
    return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  auto reply = callWithin(bus, call.get(), budget);
  if (!reply) return std::unexpected(reply.error());
  if (isErrorReply(reply->get())) return std::unexpected(errorOfReply(reply->get()));
  const char* handle = nullptr;
  const char* sender = sd_bus_message_get_sender(reply->get());
  if (sd_bus_message_read(reply->get(), "o", &handle) < 0 || !handle || !sender)
    return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  pending.handle = handle;
  pending.portal = sender;
  for (auto& early : pending.early) {
    if (!pending.response && pending.matches(early.get())) pending.response = std::move(early);
  }
  pending.early.clear();

  auto answered = runBusUntil(bus, budget, [&] { return pending.response != nullptr; });
  if (!answered) {
    // The portal may be waiting on its user: withdraw the request rather than leave it open.
    sd_bus_call_method_async(bus, nullptr, sender, handle, "org.freedesktop.portal.Request",
                             "Close", nullptr, nullptr, "");
    return std::unexpected(answered.error());
  }
  std::uint32_t code = 2;
  if (sd_bus_message_read(pending.response.get(), "u", &code) < 0)
    return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  if (code != 0) return std::unexpected(errorCode(WindowCaptureError::permissionDenied));
  const auto uri = uriOf(pending.response.get());
  const auto path = uri ? localPathOfFileURI(*uri) : std::nullopt;
  if (!path) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  auto image = takeScreenshotFile(*path);
  if (!image) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  return std::move(*image);
}

}  // namespace ostrel::wayland
