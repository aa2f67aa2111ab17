#pragma once

#include <string>
#include <string_view>

#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "ostrel/Channel.h"

// The OCR helper's client as the core offers it to programs: a remote image recognizer.
namespace OstrelOCRHelperSupport {

// What a recognition asks of the helper beside the image: the languages to read in ("deu+eng";
// empty for the helper's own), and each line's words in its reply.
struct HelperRecognitionOptions {
  std::string languages;
  bool words = false;
};

// A remote image recognizer that sends each image to the channel's OCR helper over its socket.
// Install it with setRemoteImageRecognizer. An unreachable helper or a garbled answer gives a
// report carrying that error's domain and code; a refusal, its error word as the domain.
FocusedWindowOCRService::RemoteImageRecognizer ocrHelperImageRecognizer(
    ostrel::Channel channel, HelperRecognitionOptions options = {});

// Domains of the helper client's own errors: HelperError's position as the code, or the errno
// of a failed system call in the domain errno values carry throughout the core.
inline constexpr std::string_view helperClientErrorDomain = "OstrelOCRHelperSupport.HelperError";
inline constexpr std::string_view posixErrorDomain = "generic";

}  // namespace OstrelOCRHelperSupport
