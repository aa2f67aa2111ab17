// The composition step of the test programs that exercise the OCR core: the Linux platform,
// installed before main as the programs install it first thing in theirs. A test that needs a
// fake piece installs it over this one.
#include "OstrelOCRCore/LinuxPlatform.h"

namespace {

const bool installed = [] {
  ostrel::ocr::installLinuxPlatform();
  return true;
}();

}  // namespace
