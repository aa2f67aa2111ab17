/*
 * Translates bus failures with one switch, so that callers can pass on the seam's error codes
 * without knowing the bus's own.
 */
#include "BusSeamError.h"

namespace ostrel::ocr::wayland {

OCRErrorCode seamError(ostrel::desktop::bus::Failure failure) {
  using ostrel::desktop::bus::Failure;
  switch (failure) {
    case Failure::unavailable: return errorCode(WindowCaptureError::displayUnavailable);
    case Failure::timedOut: return errorCode(OCRError::timedOut);
    case Failure::cancelled: return cancellationError();
    case Failure::refused: return errorCode(WindowCaptureError::permissionDenied);
    // Falls to the return below, which also catches a value outside the enum.
    case Failure::failed: break;
  }
  return errorCode(WindowCaptureError::captureFailed);
}

}  // namespace ostrel::ocr::wayland
