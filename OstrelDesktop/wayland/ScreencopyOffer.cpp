/*
 * Lists the compositor's globals and reports whether those needed for a screen copy are among
 * them. One roundtrip is enough, because the globals are announced before the sync that follows
 * the registry request is answered.
 */
#include "ScreencopyOffer.h"

#include <cstdint>
#include <cstring>

namespace ostrel::desktop::wayland {

namespace {

// The globals a copy needs, by interface name only: nothing is bound.
struct Announced {
  bool manager = false;
  bool shm = false;
  bool output = false;
};

// Runs once per global during the roundtrip. Several outputs announce the same interface, which
// just sets the flag again.
void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  auto& announced = *static_cast<Announced*>(data);
  if (std::strcmp(interface, "zwlr_screencopy_manager_v1") == 0) announced.manager = true;
  if (std::strcmp(interface, wl_shm_interface.name) == 0) announced.shm = true;
  if (std::strcmp(interface, wl_output_interface.name) == 0) announced.output = true;
}

// libwayland aborts on an event whose handler is null, so removals get an empty one.
const wl_registry_listener registryListener{
    .global = onGlobal,
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

struct RegistryReleaser {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

}  // namespace

std::expected<bool, Failure> screencopyOffered(const Budget& budget) {
  auto display = connectDisplay();
  if (!display) return false;
  Announced announced;
  // Declared after display, so the registry is destroyed before its connection closes.
  std::unique_ptr<wl_registry, RegistryReleaser> registry(wl_display_get_registry(display->get()));
  if (!registry) return std::unexpected(Failure::failed);
  wl_registry_add_listener(registry.get(), &registryListener, &announced);
  if (auto globals = roundtrip(display->get(), budget); !globals)
    return std::unexpected(globals.error());
  return announced.manager && announced.shm && announced.output;
}

}  // namespace ostrel::desktop::wayland
