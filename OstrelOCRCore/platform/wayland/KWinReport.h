#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CompositorState.h"

// KWin answers "who is frontmost and where" only to its own scripts: we load a short script
// that sends the windows back to us over the session bus as one JSON text, and read that text
// here.
namespace ostrel::ocr::wayland {

inline constexpr const char* kwinReportPath = "/org/ostrel/KWinReport";
inline constexpr const char* kwinReportInterface = "org.ostrel.KWinReport";
inline constexpr const char* kwinReportMember = "report";

// What a report may hold before it is refused unparsed: far more than any desktop (a window
// costs some twenty values at the third level of nesting).
inline constexpr std::size_t maxKWinReportBytes = 16u << 20;
inline constexpr std::size_t maxKWinJsonDepth = 16;
inline constexpr std::size_t maxKWinJsonValues = 500'000;
inline constexpr std::size_t maxKWinWindows = 10'000;

// The script for KWin's scripting interface; it reports to `service` (our unique bus name).
std::string kwinReportScript(std::string_view service);

// The script's report as a compositor state over `outputs` (KWin's scripts cannot read its
// outputs' scales; its Wayland clients are told them): the active window first, then the
// others newest first; a window is visible when it is on the current desktop and not
// minimised. Its frame is the client area where KWin tells it, else the frame with the
// decoration KWin draws. Nothing for a report that is not one, or is past the limits above.
std::optional<CompositorState> parseKWinReport(std::string_view json,
                                               std::vector<CompositorOutput> outputs);

}  // namespace ostrel::ocr::wayland
