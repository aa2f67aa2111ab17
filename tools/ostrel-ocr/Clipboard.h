#pragma once

#include <optional>
#include <string>

#include "CommandLine.h"
#include "Failure.h"

// --copy: puts text on the clipboard of the desktop session this process runs in, through the
// session's usual tool: wl-copy on Wayland (XWayland's xclip or xsel where it is missing),
// xclip or xsel on X11. The tool keeps serving the clipboard after this process ends.
// Nothing when the text is there; else why not (no_clipboard or copy_failed, exit 74).
std::optional<Failure> copyToClipboard(const std::string& text, const Environment& environment);
