#pragma once

#include <wayland-client.h>

#include <cstdint>

// The client side of wlroots' screencopy protocol (zwlr_screencopy_manager_v1 and
// zwlr_screencopy_frame_v1, version 1), written against the protocol's documentation: the
// interface tables libwayland needs to marshal it, and the few requests we send.
namespace ostrel::screencopy {

extern const wl_interface managerInterface;
extern const wl_interface frameInterface;

// Events of a frame, in the protocol's order.
struct FrameListener {
  // Once, when the frame is made: the buffer the client must supply.
  void (*buffer)(void* data, wl_proxy* frame, std::uint32_t format, std::uint32_t width,
                 std::uint32_t height, std::uint32_t stride);
  // Once, before ready.
  void (*flags)(void* data, wl_proxy* frame, std::uint32_t flags);
  // The copy is in the buffer.
  void (*ready)(void* data, wl_proxy* frame, std::uint32_t secondsHigh, std::uint32_t secondsLow,
                std::uint32_t nanoseconds);
  // The copy will not come.
  void (*failed)(void* data, wl_proxy* frame);
};

inline constexpr std::uint32_t flagYInvert = 1;

// The next frame of `output`'s region, in the output's logical coordinates; a new frame.
wl_proxy* captureOutputRegion(wl_proxy* manager, wl_output* output, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height);
void copyFrame(wl_proxy* frame, wl_buffer* buffer);
void destroyFrame(wl_proxy* frame);
void destroyManager(wl_proxy* manager);

}  // namespace ostrel::screencopy
