/*
 * Talks to the desktop portal and its permission store over the caller's bus, and collects the
 * image file that results. Each query builds a message, sends it through ask within the caller's
 * budget and sorts error replies into outcomes or failures. A screenshot needs one step more: its
 * reply only names a request object, and the answer follows as a signal from that object, which
 * onResponse and requestScreenshot pair up through a shared PendingResponse. The URI of a
 * successful answer is what takeScreenshotFile turns into bytes.
 */
#include "ScreenshotPortal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "ostrel/UniqueFd.h"

namespace ostrel::desktop::bus {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";

// Callers reset a message whose arguments could not be appended, so null stands for a failed
// creation as well as a failed append.
std::expected<Message, Failure> ask(sd_bus* bus, Message call, const Budget& budget) {
  if (!call) return std::unexpected(Failure::failed);
  return ostrel::desktop::bus::call(bus, call.get(), budget);
}

// Whether the store's reply (a{sas} permissions, v data) says "yes" for the empty ID.
bool grantsHostPrograms(sd_bus_message* reply) {
  if (sd_bus_message_enter_container(reply, 'a', "{sas}") <= 0) return false;
  bool granted = false;
  while (sd_bus_message_enter_container(reply, 'e', "sas") > 0) {
    const char* app = nullptr;
    if (sd_bus_message_read(reply, "s", &app) < 0) return false;
    if (sd_bus_message_enter_container(reply, 'a', "s") <= 0) return false;
    const char* value = nullptr;
    while (sd_bus_message_read(reply, "s", &value) > 0) {
      // One "yes" in the list is enough: an entry "" with ["yes"] gives true, while the same list
      // under a named application changes nothing.
      if (app && *app == '\0' && value && std::strcmp(value, "yes") == 0) granted = true;
    }
    // The first exit leaves the string array, the second the dictionary entry; without both the
    // next entry cannot be entered.
    if (sd_bus_message_exit_container(reply) < 0 || sd_bus_message_exit_container(reply) < 0)
      return false;
  }
  return granted;
}

// The process ID sets processes apart and the counter the requests within one, as in ostrel4711_1
// and then ostrel4711_2. The counter is atomic so that two threads cannot draw the same number.
std::string handleToken() {
  static std::atomic<unsigned> counter{0};
  return "ostrel" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Shared by requestScreenshot and its signal handler. While handle is empty the reply has not been
// seen and signals are collected in early; once it is set, only a matching signal fills response.
struct PendingResponse {
  std::string handle;          // the request object the portal named
  std::string portal;          // the portal's unique name, from its reply
  std::vector<Message> early;  // responses seen before the reply named the handle
  Message response;

  // The match rule names no path, so responses to other requests can arrive too. The sender field
  // of a signal holds the unique name, which is why portal is taken from the reply and not from
  // the well-known name.
  bool matches(sd_bus_message* message) const {
    const char* sender = sd_bus_message_get_sender(message);
    const char* path = sd_bus_message_get_path(message);
    return sender && path && portal == sender && handle == path;
  }
};

// The message is only borrowed during the call, so whatever is kept takes its own reference. The
// first match wins and later signals are ignored. Returning 0 lets other handlers see the message
// as well.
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
    // A value under another key is skipped whole, because an entry with unread content cannot be
    // exited.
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

// Gives -1 for anything that is not a hexadecimal digit, which the caller detects as a negative
// value.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::expected<bool, Failure> screenshotPortalOffered(sd_bus* bus, const Budget& budget) {
  Message get =
      methodCall(bus, portalService, portalPath, "org.freedesktop.DBus.Properties", "Get");
  if (get &&
      sd_bus_message_append(get.get(), "ss", "org.freedesktop.portal.Screenshot", "version") < 0)
    get.reset();
  auto reply = ask(bus, std::move(get), budget);
  if (!reply) return std::unexpected(reply.error());
  // An error reply means "not offered" and is a normal result; a Failure is left for a call that
  // could not be made or got no reply in time.
  return !isErrorReply(reply->get());
}

std::expected<ScreenshotGrant, Failure> screenshotGrant(sd_bus* bus, const Budget& budget) {
  Message lookup = methodCall(bus, "org.freedesktop.impl.portal.PermissionStore",
                              "/org/freedesktop/impl/portal/PermissionStore",
                              "org.freedesktop.impl.portal.PermissionStore", "Lookup");
  if (lookup && sd_bus_message_append(lookup.get(), "ss", "screenshot", "screenshot") < 0)
    lookup.reset();
  auto reply = ask(bus, std::move(lookup), budget);
  if (!reply) return std::unexpected(reply.error());
  // Tested before the general error check, because a missing store also answers with an error
  // reply and would otherwise count as notGranted.
  if (isMissingReply(reply->get())) return ScreenshotGrant::noStore;
  // Any other error reply is mostly "no such entry": nothing granted yet.
  return !isErrorReply(reply->get()) && grantsHostPrograms(reply->get())
             ? ScreenshotGrant::granted
             : ScreenshotGrant::notGranted;
}

std::expected<ScreenshotAnswer, Failure> requestScreenshot(sd_bus* bus, const Budget& budget) {
  PendingResponse pending;
  sd_bus_slot* rawMatch = nullptr;
  // The match is queued ahead of the request on the same connection, so a Response that comes
  // before the reply has been handled is still caught.
  if (sd_bus_add_match_async(bus, &rawMatch,
                             "type='signal',sender='org.freedesktop.portal.Desktop',"
                             "interface='org.freedesktop.portal.Request',member='Response'",
                             onResponse, nullptr, &pending) < 0)
    return std::unexpected(Failure::unavailable);
  // Declared after pending and therefore destroyed first, so the handler cannot run on a dead
  // object after any of the returns below.
  Slot match(rawMatch);

  Message request =
      methodCall(bus, portalService, portalPath, "org.freedesktop.portal.Screenshot", "Screenshot");
  const std::string token = handleToken();
  if (request && sd_bus_message_append(request.get(), "sa{sv}", "", 3, "handle_token", "s",
                                       token.c_str(), "interactive", "b", 0, "modal", "b", 0) < 0)
    request.reset();
  auto reply = ask(bus, std::move(request), budget);
  if (!reply) return std::unexpected(reply.error());
  if (isMissingReply(reply->get())) return std::unexpected(Failure::unavailable);
  // The specific errors come before the general check, which is true for them too and would turn a
  // refusal into a plain failure.
  if (sd_bus_message_is_method_error(reply->get(), "org.freedesktop.DBus.Error.AccessDenied") > 0 ||
      sd_bus_message_is_method_error(reply->get(), "org.freedesktop.portal.Error.NotAllowed") > 0)
    return std::unexpected(Failure::refused);
  if (isErrorReply(reply->get())) return std::unexpected(Failure::failed);
  // Both pointers lead into the reply message, which lives until this function returns, so the
  // Close call below can still use them.
  const char* handle = nullptr;
  const char* sender = sd_bus_message_get_sender(reply->get());
  if (sd_bus_message_read(reply->get(), "o", &handle) < 0 || !handle || !sender)
    return std::unexpected(Failure::failed);
  pending.handle = handle;
  pending.portal = sender;
  // Signals that arrived before the handle was known are judged now. If one fits, runUntil finds
  // its condition met and returns without waiting.
  for (auto& early : pending.early) {
    if (!pending.response && pending.matches(early.get())) pending.response = std::move(early);
  }
  pending.early.clear();

  auto answered = runUntil(bus, budget, [&] { return pending.response != nullptr; });
  if (!answered) {
    // Sent without a slot or callback, since the budget or the bus has already given out and
    // nobody waits for the reply.
    sd_bus_call_method_async(bus, nullptr, sender, handle, "org.freedesktop.portal.Request",
                             "Close", nullptr, nullptr, "");
    return std::unexpected(answered.error());
  }
  ScreenshotAnswer answer;
  if (sd_bus_message_read(pending.response.get(), "u", &answer.response) < 0)
    return std::unexpected(Failure::failed);
  // Only response 0 comes with an image. The uri stays empty if the results hold none that can be
  // read, so a caller has to check both fields.
  if (answer.response == 0) answer.uri = uriOf(pending.response.get());
  return answer;
}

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
    // Both digits must lie inside the view: in a closing "%41" i + 2 is just the last index. A
    // cut-off escape rejects the whole URI.
    if (i + 2 >= uri.size()) return std::nullopt;
    const int high = hexDigit(uri[i + 1]), low = hexDigit(uri[i + 2]);
    // %00 is refused too, because a null byte would end the path early once it is passed on as a C
    // string.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    // Steps over the two digits; the loop's own increment then moves past the percent sign.
    i += 2;
  }
  return path;
}

std::optional<std::vector<std::uint8_t>> takeScreenshotFile(std::string_view uri,
                                                            std::size_t maxBytes) {
  const std::optional<std::string> path = localPathOfFileURI(uri);
  if (!path) return std::nullopt;
  // O_NOFOLLOW refuses a path whose last part is a symbolic link. O_NONBLOCK keeps the open from
  // waiting on a FIFO, since the file's type is only checked afterwards.
  UniqueFd file(::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) return std::nullopt;
  struct stat info {};
  // Checked on the open descriptor, so the answer concerns the very file that is read, even if the
  // name is given to another one meanwhile. An empty file is refused as well.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<std::uint64_t>(info.st_size) > maxBytes)
    return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  // One read may deliver less than asked for, so it goes on until the size seen by fstat is
  // reached. A file that shrank ends the loop early, and the vector is then cut to what arrived.
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  // Only the file we read, and only when it is ours to remove.
  struct stat now {};
  // Device and inode of the name are compared with those of the file read, so a different file now
  // under that name stays. A failed removal is not reported; the bytes are returned all the same.
  if (info.st_uid == ::geteuid() && ::lstat(path->c_str(), &now) == 0 &&
      now.st_dev == info.st_dev && now.st_ino == info.st_ino)
    ::unlink(path->c_str());
  return bytes;
}

}  // namespace ostrel::desktop::bus
