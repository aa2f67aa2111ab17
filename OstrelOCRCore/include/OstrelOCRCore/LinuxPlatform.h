#pragma once

// The composition step of a program that links the OCR core: hands the engine and the capture
// layer their Linux pieces (the Tesseract recogniser and the X11 or Wayland window system, each
// made on first use; the libpng codec and cairo drawing; the cache volume's free space). Call
// once at start-up, before any recognition or capture.
#include <string>

namespace ostrel::ocr {

void installLinuxPlatform();

// Replaces the process-wide recogniser by the platform's reading in `defaultLanguages`
// ("deu+eng") where an input names none. Call before the recogniser is first used.
void installLinuxTextRecognizer(std::string defaultLanguages);

}  // namespace ostrel::ocr
