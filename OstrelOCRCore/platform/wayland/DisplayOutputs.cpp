/*
 * Converts the outputs that Screencopy reads over a Wayland connection of its own into layout
 * points. A failed query, whatever its cause, gives an empty list.
 */
#include "DisplayOutputs.h"

#include "Screencopy.h"

namespace ostrel::ocr::wayland {

std::vector<CompositorOutput> displayOutputs(const WindowSystemBudget& budget) {
  std::vector<CompositorOutput> found;
  auto announced = ostrel::ocr::wayland::outputs({budget.deadline, budget.stop});
  if (!announced) return found;
  for (const auto& output : *announced) {
    const double scale = output.scale > 0 ? output.scale : 1;
    // An output that announced no current mode still has size 0 and is left out; 3840 by 2160
    // pixels at scale 2 become 1920 by 1080 points.
    if (output.pixelWidth < 1 || output.pixelHeight < 1) continue;
    found.push_back({output.name,
                     WindowRect{static_cast<double>(output.x), static_cast<double>(output.y),
                                output.pixelWidth / scale, output.pixelHeight / scale},
                     scale});
  }
  return found;
}

}  // namespace ostrel::ocr::wayland
