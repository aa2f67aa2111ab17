#include "BusSeamError.h"

namespace ostrel::wayland {

OCRErrorCode seamError(ostrel::bus::Failure failure) {
  using ostrel::bus::Failure;
  switch (failure) {
    case Failure::unavailable: return errorCode(WindowCaptureError::displayUnavailable);
    case Failure::timedOut: return errorCode(OCRError::timedOut);
    case Failure::cancelled: return cancellationError();
    case Failure::refused: return errorCode(WindowCaptureError::permissionDenied);
    case Failure::failed: break;
  }
  return errorCode(WindowCaptureError::captureFailed);
}

}  // namespace ostrel::wayland
