#pragma once

#include <string_view>

#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "ostrel/Channel.h"

// The OCR helper's client as the core offers it to programs: a remote image recognizer.
namespace FocusedWindowOCRService {

// A remote image recognizer that sends each image to the channel's OCR helper over its socket.
// Install it with setRemoteImageRecognizer. An unreachable helper or a garbled answer gives a
// report carrying that error's domain and code.
RemoteImageRecognizer ocrHelperImageRecognizer(ostrel::Channel channel);

// Domains of the helper client's own errors: HelperError's position as the code, or the errno
// of a failed system call in the domain errno values carry throughout the core.
inline constexpr std::string_view helperClientErrorDomain = "OstrelOCRHelperSupport.HelperError";
inline constexpr std::string_view posixErrorDomain = "generic";

}  // namespace FocusedWindowOCRService
