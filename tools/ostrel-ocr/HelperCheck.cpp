/*
 * Sends the helper a ready request ahead of a reading and turns only a failed exchange into a
 * Failure.
 */
#include "HelperCheck.h"

#include <chrono>
#include <iostream>

#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "RecognitionFailure.h"

using namespace OstrelOCRHelperSupport;

std::optional<Failure> checkHelper(const Options& options) {
  auto response =
      exchange(socketURL(options.channel), RequestHeader{.v = protocolVersion, .cmd = "ready"},
               std::nullopt, std::chrono::seconds(10));
  if (!response) return helperUnavailable(options.channel, localizedDescription(response.error()));
  // A reply with another state, poisoned included, lets the reading go on without a note; so does
  // one with no state, which compares unequal.
  if (response->state == FocusedWindowOCRService::RecognitionState::warming) {
    std::cerr << "ostrel-ocr: the OCR helper for channel " << toString(options.channel)
              << " is still warming up; this reading may take longer, or come from its fast "
                 "level\n";
  }
  return std::nullopt;
}
