#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "OstrelOCRCore/WireProtocol.h"
#include "RecognitionEngine.h"

namespace OCRHelperRequestDispatch {

// Turns one decoded request into its reply, asking `engine`; never fails. A recognition waits
// for the engine at most its (raised) limit plus the helper's grace.
OstrelOCRHelperSupport::Response process(const RecognitionEngine& engine,
                                         const OstrelOCRHelperSupport::RequestHeader& header,
                                         std::optional<std::vector<std::uint8_t>> png);

}  // namespace OCRHelperRequestDispatch
