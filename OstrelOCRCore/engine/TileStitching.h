#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "RecognitionRegions.h"
#include "TextRecognizer.h"

// Overlapping regions of one image read each piece of text once: every overlap is split at its
// middle, a word belongs to the region whose own part holds its centre, and a line that a seam
// cut in two is joined again.
namespace FocusedWindowOCRService {

// The part of each region that is its own: the region less half of each overlap with another
// region beside, above or below it. Regions that overlap nothing keep all of themselves.
std::vector<PixelRect> ownAreas(const std::vector<PixelRect>& regions);

// The words of one region's line that the region owns, as one piece of that line.
struct LineFragment {
  std::string text;
  std::optional<PixelRect> box;  // whole-image pixels, origin top-left; nothing when unknown
  std::size_t region = 0;
};

// The fragments one region contributes. `observations` are normalised to `region` with the
// origin at the bottom-left; a line without word boxes counts as one word. A line whose box
// is unusable is kept as it is, without a box.
std::vector<LineFragment> ownedFragments(const std::vector<RecognizedTextObservation>& observations,
                                         const PixelRect& region, const PixelRect& ownArea,
                                         std::size_t regionIndex);

// Joins fragments that continue each other across the seam between two neighbouring regions
// (same row, a gap no wider than a word space allows) and returns every line as an
// observation normalised to the whole image, origin bottom-left.
std::vector<RecognizedTextObservation> joinedAcrossSeams(std::vector<LineFragment> fragments,
                                                         const std::vector<PixelRect>& ownAreas,
                                                         std::int64_t imageWidth,
                                                         std::int64_t imageHeight);

}  // namespace FocusedWindowOCRService
