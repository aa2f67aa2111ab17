#pragma once

#include <cstdint>
#include <vector>

#include "PixelBox.h"

struct Pix;

namespace ostrel::ocr::tesseract {

// One 8-connected mark of ink: its box and how many pixels it covers.
struct InkMark {
  PixelBox box;
  int pixels = 0;
  double density() const {
    const double area = static_cast<double>(box.width()) * box.height();
    return area > 0 ? pixels / area : 0;
  }
};

// A horizontal run of ink pixels [left, right) on row `y`, and the mark it belongs to.
struct InkRun {
  int y = 0;
  int left = 0;
  int right = 0;
  std::uint32_t mark = 0;
};

// The marks of an 8-bit grey image where ink is every pixel darker than `threshold`, found run
// by run (each row's runs joined to the touching runs of the row above), without a binary
// image. `runs`, when given, receives every run with the index of its mark.
std::vector<InkMark> findInkMarks(Pix* grey, int threshold, std::vector<InkRun>* runs = nullptr);

// The same on a rectangle of the image; boxes stay in the image's coordinates.
std::vector<InkMark> findInkMarks(Pix* grey, const PixelBox& within, int threshold,
                                  std::vector<InkRun>* runs = nullptr);

}  // namespace ostrel::ocr::tesseract
