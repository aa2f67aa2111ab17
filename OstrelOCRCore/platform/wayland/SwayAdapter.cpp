/*
 * Answers a request for the compositor's state by asking sway for its tree and its outputs, then
 * parsing both replies into one state. An empty socket path fails before any connection is tried.
 */
#include "CompositorAdapter.h"
#include "SwayIpc.h"
#include "SwayTree.h"

namespace ostrel::ocr::wayland {

namespace {

class SwayAdapter final : public CompositorAdapter {
 public:
  explicit SwayAdapter(std::string socketPath) : socketPath_(std::move(socketPath)) {}

  std::expected<CompositorState, OCRErrorCode> state(const WindowSystemBudget& budget) override {
    if (socketPath_.empty())
      return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
    auto tree = swayRequest(socketPath_, SwayMessage::getTree, "", budget);
    if (!tree) return std::unexpected(tree.error());
    // A second request under the same budget, so it has only the time the first one left. The
    // layout may change between the two replies.
    auto outputs = swayRequest(socketPath_, SwayMessage::getOutputs, "", budget);
    if (!outputs) return std::unexpected(outputs.error());
    auto state = parseSwayState(*tree, *outputs);
    if (!state) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
    return std::move(*state);
  }

 private:
  std::string socketPath_;
};

}  // namespace

std::unique_ptr<CompositorAdapter> makeSwayAdapter(std::string socketPath) {
  return std::make_unique<SwayAdapter>(std::move(socketPath));
}

}  // namespace ostrel::ocr::wayland
