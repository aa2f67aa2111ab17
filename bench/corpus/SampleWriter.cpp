/*
 * Stores one corpus sample as an image and a JSON description that share a base name. The picture
 * is reduced to three channels or one, depending on its pixels, and written first; the description
 * follows only once that has succeeded. Box edges are divided by the size of the image passed in,
 * so they hold whatever the device pixel ratio.
 */
#include "SampleWriter.h"

#include <QImageWriter>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// Rows are read as QRgb, so the image must be in a 32-bit format; writeSample converts it first.
bool hasColour(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qRed(row[x]) != qGreen(row[x]) || qGreen(row[x]) != qBlue(row[x])) return true;
    }
  }
  return false;
}

// Keeps five decimals: 0.1234567 becomes 0.12346.
double rounded(double value) {
  return std::round(value * 1e5) / 1e5;
}

}  // namespace

bool writeSample(const std::filesystem::path& folder, const SampleInfo& info, const QImage& image,
                 const Truth& truth) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const QImage stored = hasColour(rgb) ? rgb.convertToFormat(QImage::Format_RGB888)
                                       : rgb.convertToFormat(QImage::Format_Grayscale8);
  const std::string imageName = info.name + ".png";
  QImageWriter writer(QString::fromStdString((folder / imageName).string()), "png");
  writer.setQuality(0);  // the PNG writer's smallest output
  if (!writer.write(stored)) return false;

  const double width = image.width();
  const double height = image.height();
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const TruthLine& line : truth.lines) {
    lines.push_back({{"text", line.text.toStdString()},
                     {"box",
                      {rounded(line.box.left() / width), rounded(line.box.top() / height),
                       rounded(line.box.right() / width), rounded(line.box.bottom() / height)}}});
  }
  nlohmann::ordered_json sample;
  sample["image"] = imageName;
  sample["width_px"] = image.width();
  sample["height_px"] = image.height();
  // A whole ratio is stored as an integer, so 2.0 appears as 2 while 1.5 stays 1.5.
  if (info.scale == std::floor(info.scale)) {
    sample["scale"] = static_cast<int>(info.scale);
  } else {
    sample["scale"] = info.scale;
  }
  // Rounds to the nearest whole pixel: 1001 px at scale 2 gives 501. The scale must not be zero.
  sample["css_width"] = static_cast<int>(std::lround(width / info.scale));
  sample["css_height"] = static_cast<int>(std::lround(height / info.scale));
  sample["tags"] = info.tags;
  sample["dropped_words"] = truth.droppedWords;
  sample["lines"] = lines;
  std::ofstream out(folder / (info.name + ".json"));
  out << sample.dump(1) << "\n";
  return static_cast<bool>(out);
}
