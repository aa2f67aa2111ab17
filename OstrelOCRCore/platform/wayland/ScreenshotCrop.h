#pragma once

#include <optional>

#include "RecognitionRegions.h"
#include "WaylandSeamTypes.h"

namespace ostrel::ocr::wayland {

// Where `frame` (layout coordinates) lies in a width x height screenshot of the whole
// `layout`: whole pixels, clipped to the image. The screenshot's density is its width over
// the layout's, so outputs of a higher scale keep their detail. Nothing when the frame lies
// outside the image or the sizes make no sense.
std::optional<PixelRect> frameInScreenshot(const WindowRect& frame, const WindowRect& layout,
                                           int width, int height);

}  // namespace ostrel::ocr::wayland
