#pragma once

#include <span>
#include <string>

#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "RecognitionEngine.h"

// Process entry of the OCR helper.
namespace OstrelOCRHelperMain {

// The channel from the first "--channel" option (the executable path first in `arguments`),
// else from OSTREL_OCR_HELPER_CHANNEL, else development.
ostrel::Channel parseChannel(std::span<const std::string> arguments);
// Records this process's ID in the channel's PID file, atomically; failures are ignored.
void writePID(ostrel::Channel channel);
// Raises the soft limit on open descriptors to the hard one: every connection costs one.
void raiseDescriptorLimit();
// Whether a helper answers a ping on the channel's socket path.
bool anotherHelperAnswers(ostrel::Channel channel);

// Exit status of a helper whose socket was removed or replaced by anything but another helper.
inline constexpr int lostSocketStatus = 1;

// Starts the helper and serves until the process is killed, or until its socket path no
// longer names its socket. It then finishes the requests it holds and ends: with status 0
// when another helper took the path over, with lostSocketStatus otherwise, so that its
// service starts it again. When the socket cannot be bound it logs why and ends the process
// with status 1.
[[noreturn]] void main(std::span<const std::string> arguments,
                       RecognitionEngine engine = focusedWindowOCREngine());

}  // namespace OstrelOCRHelperMain
