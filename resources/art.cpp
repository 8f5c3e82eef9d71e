#include "art.h"

#include <cstring>
#include <string>

namespace tavolen {

namespace {

QImage Named(const char *name) {
  for (int i = 0; i < art::kImageCount; ++i) {
    const art::TRawImage &raw = art::kImages[i];
    if (std::strcmp(raw.name, name) == 0)
      // Read-only over the compiled-in pixels: nothing is copied or decoded.
      return QImage(reinterpret_cast<const uchar *>(raw.pixels), raw.width, raw.height, raw.width * 4,
                    QImage::Format_ARGB32_Premultiplied);
  }
  return {};
}

}  // namespace

QImage IconImage(int size) { return Named(("icon-" + std::to_string(size)).c_str()); }

QImage LogoImage() { return Named("logo"); }

}  // namespace tavolen
