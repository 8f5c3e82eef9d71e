/*
 * Computes the relative luminance of an sRGB colour and the contrast ratio of two colours. It then
 * rates rendered text by comparing a picture with the text against one without it, pixel by pixel.
 */
#include "legibility.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace legibility {

double Luminance(QRgb color) {
  const auto linear = [](int channel) {
    const double s = channel / 255.0;
    // Linearises one sRGB channel; white gives luminance 1 and black 0, so their contrast is 1.05
    // / 0.05 = 21.
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(color)) + 0.7152 * linear(qGreen(color)) +
         0.0722 * linear(qBlue(color));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TTextMeasure MeasureText(const QImage &withText, const QImage &withoutText) {
  const QImage a = withText.convertToFormat(QImage::Format_RGB32);
  const QImage b = withoutText.convertToFormat(QImage::Format_RGB32);
  std::vector<double> contrasts;
  for (int y = 0; y < a.height() && y < b.height(); ++y) {
    for (int x = 0; x < a.width() && x < b.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      const int difference = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                             std::abs(qBlue(p) - qBlue(q));
      // Pixels whose summed channel difference is 24 or less count as unchanged by the text.
      if (difference > 24) contrasts.push_back(Contrast(p, q));
    }
  }
  TTextMeasure measure;
  measure.pixels = static_cast<int>(contrasts.size());
  if (contrasts.empty()) return measure;
  // Edge pixels of a glyph are only partly inked; its stems carry the colour.
  std::sort(contrasts.begin(), contrasts.end(), std::greater<>());
  // Averages the highest tenth, at least one value: 35 changed pixels average the top 3, while 5
  // pixels use only the top one.
  const std::size_t top = std::max<std::size_t>(1, contrasts.size() / 10);
  double sum = 0;
  for (std::size_t i = 0; i < top; ++i) sum += contrasts[i];
  measure.contrast = sum / static_cast<double>(top);
  return measure;
}

}  // namespace legibility
