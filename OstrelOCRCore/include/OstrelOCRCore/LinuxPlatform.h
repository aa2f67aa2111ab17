#pragma once

// The composition step of a program that links the OCR core: hands the engine and the capture
// layer their Linux pieces (the Tesseract recogniser and the X11 or Wayland window system, each
// made on first use; the libpng codec and cairo drawing; the cache volume's free space). Call
// once at start-up, before any recognition or capture.
namespace FocusedWindowOCRService {

void installLinuxPlatform();

}  // namespace FocusedWindowOCRService
