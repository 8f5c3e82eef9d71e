#pragma once

#include <QImage>

#include <cstdint>

namespace tavolen {

// The sizes of the program icon, largest first.
inline constexpr int kIconSizes[] = {256, 128, 96, 72, 64, 48, 32, 24, 16};

// The program icon at one of kIconSizes, and the tool bar logo, as
// premultiplied ARGB32 images over pixels compiled into the program (decoded
// from resources/*.png when it was built); null for a size it does not have.
QImage IconImage(int size);
QImage LogoImage();

namespace art {
struct TRawImage {
  const char *name;
  int width;
  int height;
  const std::uint32_t *pixels;
};
// Written at build time by tools/makeart/rawart.cpp.
extern const TRawImage kImages[];
extern const int kImageCount;
}  // namespace art

}  // namespace tavolen
