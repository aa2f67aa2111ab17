#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "TruthLines.h"

// What one corpus entry says about itself besides its lines.
struct SampleInfo {
  std::string name;
  double scale = 1;
  std::vector<std::string> tags;
};

// Writes NAME.png (8-bit RGB, or grey when the image has no colour; no alpha) and NAME.json
// (size, scale, logical size, tags, dropped words and the lines with boxes normalised to the
// image, top-left origin) into the folder. False when a file cannot be written.
bool writeSample(const std::filesystem::path& folder, const SampleInfo& info, const QImage& image,
                 const Truth& truth);
