#pragma once

#include <cstdint>
#include <optional>

#include "CaptureSeamTypes.h"
#include "WindowSystem.h"
#include "XcbSession.h"

namespace ostrel::ocr::x11 {

// The pixels of one window alone, whole even where other windows cover it: the Composite
// extension's pixmap of it (or of its frame, when a compositing manager already redirects the
// frames), else GetImage of the window. Scaled to pixelWidth x pixelHeight when it differs.
WindowSystemResult<std::optional<Bitmap>> captureWindow(XcbSession& session, xcb_window_t window,
                                                        std::int64_t pixelWidth,
                                                        std::int64_t pixelHeight);

}  // namespace ostrel::ocr::x11
