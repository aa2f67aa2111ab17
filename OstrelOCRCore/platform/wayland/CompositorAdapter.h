#pragma once

#include <expected>
#include <memory>
#include <string>

#include "CompositorState.h"

namespace ostrel::wayland {

// Who is frontmost and where: one adapter per compositor family, each asking its
// compositor in its own way, all answering with the same state.
class CompositorAdapter {
 public:
  virtual ~CompositorAdapter() = default;
  virtual std::expected<CompositorState, OCRErrorCode> state(const WindowSystemBudget& budget) = 0;
};

// sway (and compositors speaking its IPC) at `socketPath`; an empty path answers
// displayUnavailable.
std::unique_ptr<CompositorAdapter> makeSwayAdapter(std::string socketPath);
// A desktop we cannot ask: always displayUnavailable.
std::unique_ptr<CompositorAdapter> makeUnavailableAdapter();

}  // namespace ostrel::wayland
