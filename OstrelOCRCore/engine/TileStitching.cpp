/*
 * Merges the lines read in overlapping regions into one set of lines for the whole image. ownAreas
 * splits the overlaps, ownedFragments uses one region's area to pick the words it keeps, and
 * joinedAcrossSeams puts cut lines together with the help of all the areas. A fragment's region is
 * an index into that list of areas, so regions and areas must keep the same order throughout.
 * Boxes arrive normalised to their region, are compared in whole-image pixels and leave normalised
 * to the image.
 */
#include "TileStitching.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace FocusedWindowOCRService {

namespace {

// Gap between the two parts of a line cut by a seam, in line heights: a word space, with room
// for a layout that measured the line's height a little differently on each side.
constexpr double maxSeamGapInLineHeights = 1.5;

double maxX(const PixelRect& r) {
  return r.x + r.width;
}
double maxY(const PixelRect& r) {
  return r.y + r.height;
}

// NaN and infinity are refused because a box must have a centre that owns can place.
// joinedAcrossSeams marks an unknown place with NaN, which fails here too.
bool isUsable(const NormalizedRect& box) {
  return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
         std::isfinite(box.height) && box.width > 0 && box.height > 0;
}

// A box normalised to `region` with the origin at its bottom-left, in whole-image pixels with
// the origin at the top-left.
PixelRect inImagePixels(const NormalizedRect& box, const PixelRect& region) {
  // The flip starts from the box's upper edge: in a region 100 high at y 200, a box reaching from
  // 0.7 to 0.9 starts at 200 + 0.1 * 100 = 210 and is 20 high.
  return {region.x + box.x * region.width, region.y + (1 - box.maxY()) * region.height,
          box.width * region.width, box.height * region.height};
}

PixelRect united(const PixelRect& a, const PixelRect& b) {
  const double left = std::min(a.x, b.x);
  const double top = std::min(a.y, b.y);
  return {left, top, std::max(maxX(a), maxX(b)) - left, std::max(maxY(a), maxY(b)) - top};
}

// The far edges are excluded, so a centre exactly on a seam belongs to the right or lower area and
// not to both.
bool owns(const PixelRect& area, const PixelRect& box) {
  const double cx = box.x + box.width / 2;
  const double cy = box.y + box.height / 2;
  return cx >= area.x && cx < maxX(area) && cy >= area.y && cy < maxY(area);
}

// Boxes spanning 100 to 120 and 106 to 122 overlap by 14, more than half of the smaller height 16,
// so they share a row. Boxes that are apart give a negative overlap and fail.
bool shareARow(const PixelRect& a, const PixelRect& b) {
  const double overlap = std::min(maxY(a), maxY(b)) - std::max(a.y, b.y);
  return overlap >= 0.5 * std::min(a.height, b.height);
}

// Half a pixel of slack, because an area stores its left edge and width: the right edge is added
// up again and may differ slightly from the neighbour's left edge.
bool sameAs(double a, double b) {
  return std::abs(a - b) < 0.5;
}

// `right` carries on `left` across the seam between their regions.
bool continues(const LineFragment& left, const LineFragment& right,
               const std::vector<PixelRect>& areas) {
  if (left.region == right.region || !left.box || !right.box) return false;
  const PixelRect& leftArea = areas[left.region];
  const PixelRect& rightArea = areas[right.region];
  if (!sameAs(maxX(leftArea), rightArea.x)) return false;
  if (!shareARow(*left.box, *right.box)) return false;
  const double lineHeight = std::max(left.box->height, right.box->height);
  const double gap = right.box->x - maxX(*left.box);
  return gap >= -lineHeight && gap <= maxSeamGapInLineHeights * lineHeight;
}

}  // namespace

std::vector<PixelRect> ownAreas(const std::vector<PixelRect>& regions) {
  std::vector<PixelRect> areas;
  areas.reserve(regions.size());
  for (const PixelRect& r : regions) {
    double left = r.x, right = maxX(r), top = r.y, bottom = maxY(r);
    for (const PixelRect& other : regions) {
      if (&other == &r) continue;
      const bool besideRows = other.y < maxY(r) && r.y < maxY(other);
      const bool besideColumns = other.x < maxX(r) && r.x < maxX(other);
      // Only a neighbour that crosses one edge and ends inside moves that edge. For spans 0 to 100
      // and 80 to 200, the second starts at (80 + 100) / 2 = 90 and the first ends at the same 90,
      // so the areas meet. A span lying within the other moves neither side edge.
      if (besideRows && other.x < r.x && maxX(other) > r.x && maxX(other) < maxX(r)) {
        left = std::max(left, (r.x + maxX(other)) / 2);
      }
      if (besideRows && other.x > r.x && other.x < maxX(r) && maxX(other) > maxX(r)) {
        right = std::min(right, (other.x + maxX(r)) / 2);
      }
      if (besideColumns && other.y < r.y && maxY(other) > r.y && maxY(other) < maxY(r)) {
        // With several neighbours across one edge, the deepest cut wins.
        top = std::max(top, (r.y + maxY(other)) / 2);
      }
      if (besideColumns && other.y > r.y && other.y < maxY(r) && maxY(other) > maxY(r)) {
        bottom = std::min(bottom, (other.y + maxY(r)) / 2);
      }
    }
    areas.push_back({left, top, right - left, bottom - top});
  }
  return areas;
}

std::vector<LineFragment> ownedFragments(const std::vector<RecognizedTextObservation>& observations,
                                         const PixelRect& region, const PixelRect& ownArea,
                                         std::size_t regionIndex) {
  std::vector<LineFragment> fragments;
  for (const RecognizedTextObservation& line : observations) {
    if (line.topCandidates.empty()) break;
    // Without a usable place no owner can be worked out, so the region that read the line keeps
    // its text.
    if (!isUsable(line.boundingBox)) {
      fragments.push_back({line.topCandidates.front(), std::nullopt, regionIndex});
      continue;
    }
    std::vector<RecognizedWord> words = line.words;
    // The line's own centre then decides for the whole text, which is never split between regions.
    if (words.empty()) words.push_back({line.boundingBox, line.topCandidates.front()});
    LineFragment fragment{.region = regionIndex};
    for (const RecognizedWord& word : words) {
      if (!isUsable(word.boundingBox)) continue;
      const PixelRect box = inImagePixels(word.boundingBox, region);
      if (!owns(ownArea, box)) continue;
      if (!fragment.text.empty()) fragment.text += ' ';
      fragment.text += word.text;
      fragment.box = fragment.box ? united(*fragment.box, box) : box;
    }
    // No box here means the region owned none of the words, so the line adds no fragment.
    if (fragment.box) fragments.push_back(std::move(fragment));
  }
  return fragments;
}

std::vector<RecognizedTextObservation> joinedAcrossSeams(std::vector<LineFragment> fragments,
                                                         const std::vector<PixelRect>& areas,
                                                         std::int64_t imageWidth,
                                                         std::int64_t imageHeight) {
  // Left to right, so a line cut by several seams is joined piece by piece.
  std::stable_sort(fragments.begin(), fragments.end(),
                   [](const LineFragment& a, const LineFragment& b) {
                     // Infinity puts fragments without a box last and, unlike NaN, keeps the
                     // comparison a valid ordering.
                     const double ax = a.box ? a.box->x : std::numeric_limits<double>::infinity();
                     const double bx = b.box ? b.box->x : std::numeric_limits<double>::infinity();
                     return ax < bx;
                   });
  std::vector<bool> absorbed(fragments.size(), false);
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    if (absorbed[i]) continue;
    for (std::size_t j = i + 1; j < fragments.size(); ++j) {
      if (absorbed[j] || !continues(fragments[i], fragments[j], areas)) continue;
      fragments[i].text += ' ' + fragments[j].text;
      fragments[i].box = united(*fragments[i].box, *fragments[j].box);
      // The joined line now ends in the region of the piece just added, so the next piece is
      // tested against that region's right edge. This lets a line cross three tiles in one pass.
      fragments[i].region = fragments[j].region;
      absorbed[j] = true;
    }
  }

  const double width = static_cast<double>(imageWidth);
  const double height = static_cast<double>(imageHeight);
  std::vector<RecognizedTextObservation> lines;
  // Lines come out by the left edge of their first piece, not from top to bottom.
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    if (absorbed[i]) continue;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    NormalizedRect box{nan, nan, nan, nan};
    if (fragments[i].box && width > 0 && height > 0) {
      const PixelRect& b = *fragments[i].box;
      box = {b.x / width, 1 - maxY(b) / height, b.width / width, b.height / height};
    }
    lines.push_back({box, {std::move(fragments[i].text)}, {}});
  }
  return lines;
}

}  // namespace FocusedWindowOCRService
