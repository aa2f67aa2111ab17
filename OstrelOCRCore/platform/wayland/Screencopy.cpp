/*
 * Reads outputs and pixels from a compositor over the wlr-screencopy protocol. Both public
 * functions open a fresh Connection, which binds the globals and collects the outputs' properties,
 * and close it on return. A copy runs in two waits: first for the compositor to name the buffer's
 * format and size, then, once shared memory of that size has been handed over, for it to say that
 * the pixels are ready. Listener callbacks merely record what arrives in BoundOutput or
 * FrameState, and the waiting code decides from those records.
 */
#include "Screencopy.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "ostrel/UniqueFd.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace ostrel::ocr::wayland {

namespace {

using desktop::wayland::dispatchUntil;
using desktop::wayland::roundtrip;

// A frame larger than this is not a screen.
constexpr std::uint64_t maxFrameBytes = 512ull << 20;
constexpr std::uint32_t maxFrameSide = 32768;

// Held by unique_ptr because its address is the listener's data and has to stay the same while the
// vector grows.
struct BoundOutput {
  wl_output* proxy = nullptr;
  Output announced;
};

// One connection to the compositor with the globals a copy needs.
struct Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  zwlr_screencopy_manager_v1* manager = nullptr;
  std::vector<std::unique_ptr<BoundOutput>> outputs;

  // Proxies go before the display they belong to. Null checks cover a connect() that gave up
  // halfway.
  ~Connection() {
    for (auto& output : outputs) {
      // The release request exists from version 3 of wl_output; an older proxy can only be
      // destroyed on the client's side.
      if (wl_output_get_version(output->proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output->proxy);
      else
        wl_output_destroy(output->proxy);
    }
    if (manager) zwlr_screencopy_manager_v1_destroy(manager);
    if (shm) wl_shm_destroy(shm);
    if (registry) wl_registry_destroy(registry);
    if (display) {
      // Sends the queued release and destroy requests before the socket closes.
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
  }
};

// Called once per global during the first roundtrip. It keeps the first wl_shm and the first
// screencopy manager but binds every output.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto& connection = *static_cast<Connection*>(data);
  // Static because libwayland keeps the pointer to the listener rather than a copy.
  static const wl_output_listener outputListener{
      .geometry =
          [](void* output, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
             std::int32_t, const char*, const char*, std::int32_t) {
            static_cast<BoundOutput*>(output)->announced.x = x;
            static_cast<BoundOutput*>(output)->announced.y = y;
          },
      .mode =
          [](void* output, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
             std::int32_t) {
            // A compositor may list several modes; the current one gives the size in use.
            if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
            static_cast<BoundOutput*>(output)->announced.pixelWidth = width;
            static_cast<BoundOutput*>(output)->announced.pixelHeight = height;
          },
      .done = [](void*, wl_output*) {},
      .scale =
          [](void* output, wl_output*, std::int32_t factor) {
            static_cast<BoundOutput*>(output)->announced.scale = factor;
          },
      .name =
          [](void* output, wl_output*, const char* text) {
            static_cast<BoundOutput*>(output)->announced.name = text ? text : "";
          },
      .description = [](void*, wl_output*, const char*) {},
  };
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && !connection.shm) {
    connection.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto output = std::make_unique<BoundOutput>();
    // Names arrive from version 4 on. Binding the lower of the two versions avoids asking for more
    // than the compositor offers, and the listener has no handlers for later events.
    output->proxy = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface,
                                                             std::min<std::uint32_t>(version, 4)));
    if (!output->proxy) return;
    wl_output_add_listener(output->proxy, &outputListener, output.get());
    connection.outputs.push_back(std::move(output));
  } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
             !connection.manager) {
    // Version 1: a frame then sends only buffer, flags, ready and failed.
    connection.manager = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
  }
}

const wl_registry_listener registryListener{
    .global = onGlobal,
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

// Connects and learns the globals (and the outputs' names).
std::expected<std::unique_ptr<Connection>, Failure> connect(const Budget& budget) {
  auto connection = std::make_unique<Connection>();
  connection->display = wl_display_connect(nullptr);
  if (!connection->display) return std::unexpected(Failure::unavailable);
  connection->registry = wl_display_get_registry(connection->display);
  if (!connection->registry) return std::unexpected(Failure::failed);
  wl_registry_add_listener(connection->registry, &registryListener, connection.get());
  if (auto globals = roundtrip(connection->display, budget); !globals)
    return std::unexpected(globals.error());
  // The outputs were bound while the first roundtrip was being dispatched, so their properties
  // arrive after it; without this second one they would still be unset.
  if (!connection->outputs.empty()) {
    if (auto names = roundtrip(connection->display, budget); !names)
      return std::unexpected(names.error());
  }
  return connection;
}

// Returns a proxy that the connection still owns.
wl_output* outputNamed(const Connection& connection, std::string_view name) {
  bool anyNamed = false;
  for (const auto& output : connection.outputs) {
    if (output->announced.name == name) return output->proxy;
    anyNamed = anyNamed || !output->announced.name.empty();
  }
  // Outputs below version 4 send no name, so a single unnamed output is taken as the one meant;
  // with several, guessing could copy the wrong screen.
  if (!anyNamed && connection.outputs.size() == 1) return connection.outputs.front()->proxy;
  return nullptr;
}

// The three flags are what the waits in copyOutputRegion test; the numbers are meaningful once
// buffer is true.
struct FrameState {
  bool buffer = false;
  bool ready = false;
  bool failed = false;
  std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
};

const zwlr_screencopy_frame_v1_listener frameListener{
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
           std::uint32_t height, std::uint32_t stride) {
          auto& state = *static_cast<FrameState*>(data);
          state.buffer = true;
          state.format = format;
          state.width = width;
          state.height = height;
          state.stride = stride;
        },
    .flags = [](void* data, zwlr_screencopy_frame_v1*,
                std::uint32_t flags) { static_cast<FrameState*>(data)->flags = flags; },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                std::uint32_t) { static_cast<FrameState*>(data)->ready = true; },
    .failed = [](void* data,
                 zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->failed = true; },
    // Events of later versions, which a frame of version 1 never sends.
    .damage = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                       std::uint32_t) {},
    .buffer_done = [](void*, zwlr_screencopy_frame_v1*) {},
};

struct FrameReleaser {
  void operator()(zwlr_screencopy_frame_v1* frame) const {
    zwlr_screencopy_frame_v1_destroy(frame);
  }
};
struct BufferReleaser {
  void operator()(wl_buffer* buffer) const { wl_buffer_destroy(buffer); }
};
struct Mapping {
  // mmap reports failure with MAP_FAILED, not null, so this value marks a mapping that needs no
  // munmap.
  void* address = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (address != MAP_FAILED) ::munmap(address, size);
  }
};

}  // namespace

// Copies the records out, as the connection and its proxies end with this call. A compositor
// without outputs gives an empty vector, not a failure.
std::expected<std::vector<Output>, Failure> outputs(const Budget& budget) {
  auto connection = connect(budget);
  if (!connection) return std::unexpected(connection.error());
  std::vector<Output> announced;
  for (const auto& output : (*connection)->outputs) announced.push_back(output->announced);
  return announced;
}

std::expected<Frame, Failure> copyOutputRegion(std::string_view outputName, const Region& region,
                                               const Budget& budget) {
  if (region.width < 1 || region.height < 1) return std::unexpected(Failure::unavailable);
  auto connected = connect(budget);
  if (!connected) return std::unexpected(connected.error());
  Connection& connection = **connected;
  wl_output* output = outputNamed(connection, outputName);
  if (!connection.manager || !connection.shm || !output)
    return std::unexpected(Failure::unavailable);

  // Declared before the frame, whose listener writes into it, so it outlives the proxy. On each
  // return the buffer, mapping, descriptor and frame are released before the connection closes.
  FrameState state;
  std::unique_ptr<zwlr_screencopy_frame_v1, FrameReleaser> frame(
      zwlr_screencopy_manager_v1_capture_output_region(connection.manager, /*overlay_cursor=*/0,
                                                       output, region.x, region.y, region.width,
                                                       region.height));
  if (!frame) return std::unexpected(Failure::failed);
  zwlr_screencopy_frame_v1_add_listener(frame.get(), &frameListener, &state);
  if (auto told =
          dispatchUntil(connection.display, budget, [&] { return state.buffer || state.failed; });
      !told)
    return std::unexpected(told.error());
  if (state.failed) return std::unexpected(Failure::failed);
  // Widened before multiplying, since in 32 bits a stride of 131072 times a height of 32768 would
  // wrap to 0. A stride of 7680 with 1080 rows gives 8294400 bytes.
  const std::uint64_t size = static_cast<std::uint64_t>(state.stride) * state.height;
  // These numbers come from the compositor and decide how much memory is allocated. The limits
  // also keep size, sides and stride within int32, which the casts below depend on.
  if (state.width < 1 || state.height < 1 || state.width > maxFrameSide ||
      state.height > maxFrameSide || state.stride < state.width || size > maxFrameBytes)
    return std::unexpected(Failure::failed);

  UniqueFd memory(::memfd_create("ostrel-screencopy", MFD_CLOEXEC));
  // A new memfd is empty; it has to be grown first, because reading mapped pages past its end
  // raises SIGBUS.
  if (!memory || ::ftruncate(memory.get(), static_cast<off_t>(size)) != 0)
    return std::unexpected(Failure::failed);
  Mapping mapping;
  mapping.size = static_cast<std::size_t>(size);
  // Reading is enough here, as the compositor writes through a mapping of its own; MAP_SHARED
  // makes those writes visible in this one.
  mapping.address = ::mmap(nullptr, mapping.size, PROT_READ, MAP_SHARED, memory.get(), 0);
  if (mapping.address == MAP_FAILED) return std::unexpected(Failure::failed);
  wl_shm_pool* pool =
      wl_shm_create_pool(connection.shm, memory.get(), static_cast<std::int32_t>(size));
  if (!pool) return std::unexpected(Failure::failed);
  std::unique_ptr<wl_buffer, BufferReleaser> buffer(wl_shm_pool_create_buffer(
      pool, 0, static_cast<std::int32_t>(state.width), static_cast<std::int32_t>(state.height),
      static_cast<std::int32_t>(state.stride), state.format));
  // The buffer keeps the pool's memory in use on the compositor's side, so the pool object can go
  // right after creating it.
  wl_shm_pool_destroy(pool);
  if (!buffer) return std::unexpected(Failure::failed);

  // The memory has undefined pixels until ready arrives, so nothing reads it before the wait below
  // succeeds.
  zwlr_screencopy_frame_v1_copy(frame.get(), buffer.get());
  if (auto copied =
          dispatchUntil(connection.display, budget, [&] { return state.ready || state.failed; });
      !copied)
    return std::unexpected(copied.error());
  if (state.failed) return std::unexpected(Failure::failed);

  Frame result;
  result.format = state.format;
  result.width = state.width;
  result.height = state.height;
  result.stride = state.stride;
  // Recorded, not applied: the rows are handed on in the order the compositor wrote them.
  result.yInverted = (state.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
  const auto* bytes = static_cast<const std::uint8_t*>(mapping.address);
  // The pixels are copied because the mapping ends with this function; the full stride is kept,
  // including any padding at the row ends.
  result.bytes.assign(bytes, bytes + mapping.size);
  return result;
}

}  // namespace ostrel::ocr::wayland
