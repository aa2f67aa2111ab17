#pragma once

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

#include "OstrelOCRCore/OCRError.h"

namespace FocusedWindowOCRService {

// The exception being handled, reduced to a domain and code. Call only inside a catch block.
// Exceptions come from the standard library here (thread creation, allocation), so their
// error categories serve as domains.
inline OCRErrorCode caughtError() {
  try {
    throw;
  } catch (const std::system_error& error) {
    return {error.code().category().name(), error.code().value()};
  } catch (const std::bad_alloc&) {
    return {std::generic_category().name(), ENOMEM};
  } catch (...) {
    return {std::generic_category().name(), ENOTRECOVERABLE};
  }
}

}  // namespace FocusedWindowOCRService
