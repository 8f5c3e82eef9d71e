#pragma once

#include <QImage>
#include <QRgb>

// Measures of how well text stands out, after the contrast ratio of the web
// content accessibility guidelines (1 for none, 21 for black on white).
namespace legibility {

double Luminance(QRgb color);
double Contrast(QRgb a, QRgb b);

struct TTextMeasure {
  // Pixels that the text changed.
  int pixels = 0;
  // The contrast of the most strongly inked text pixels against what lies
  // behind them.
  double contrast = 1;
};

// Compares two pictures of the same place, one with the text and one
// without it; the pictures must be of the same size.
TTextMeasure MeasureText(const QImage &withText, const QImage &withoutText);

}  // namespace legibility
