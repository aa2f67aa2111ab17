#pragma once

#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "WaylandDisplay.h"

// Pixels straight from a wlroots compositor through its screencopy protocol, as a client of the
// session's Wayland display (WAYLAND_DISPLAY), into shared memory: no picture file, no PNG.
// Every wait ends with the caller's budget, also when the compositor never answers.
namespace ostrel::ocr::wayland {

using Budget = desktop::wayland::Budget;
// unavailable: no Wayland display, no screencopy offered there, or no such output; failed: the
// compositor would not copy, or broke the protocol.
using Failure = desktop::wayland::Failure;

// A rectangle in one output's logical coordinates (points).
struct Region {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// One copied frame as the compositor wrote it: wl_shm `format`, `height` rows of `stride`
// bytes, bottom row first when `yInverted`.
struct Frame {
  std::uint32_t format = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  bool yInverted = false;
  std::vector<std::uint8_t> bytes;
};

// One output as the compositor announces it: its place in the layout and its size in pixels,
// with the integer scale it asks clients to draw at.
struct Output {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t pixelWidth = 0;
  std::int32_t pixelHeight = 0;
  std::int32_t scale = 1;
};
std::expected<std::vector<Output>, Failure> outputs(const Budget& budget);

// The next frame of `region` (clipped by the compositor to the output) of the output named
// `outputName`, or of the only output when the compositor names none.
std::expected<Frame, Failure> copyOutputRegion(std::string_view outputName, const Region& region,
                                               const Budget& budget);

}  // namespace ostrel::ocr::wayland
