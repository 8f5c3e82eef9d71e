#include "platform/shadoweffect.h"

#include <algorithm>

#include <QPainter>
#include <QPixmap>
#include <QTransform>

namespace {

// Whether every pixel is either opaque or clear. Then the source over the
// shadow, drawn as one picture, gives exactly the pixels of the shadow and
// then the source drawn one after the other.
bool OpaqueOrClear(const QImage &image) {
  if (!image.hasAlphaChannel()) return true;
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto *line = reinterpret_cast<const quint32 *>(pixels.constScanLine(y));
    // An alpha of 1 to 254 wraps to below 254 once one is taken off.
    if (std::any_of(line, line + pixels.width(), [](quint32 pixel) { return (pixel >> 24) - 1u < 254u; }))
      return false;
  }
  return true;
}

}  // namespace

TDropShadowEffect::TDropShadowEffect(QObject *parent) : QGraphicsDropShadowEffect(parent) {
  connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, &TDropShadowEffect::Forget);
  connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, &TDropShadowEffect::Forget);
  connect(this, &QGraphicsDropShadowEffect::colorChanged, this, &TDropShadowEffect::Forget);
}

void TDropShadowEffect::sourceChanged(ChangeFlags flags) {
  Forget();
  QGraphicsDropShadowEffect::sourceChanged(flags);
}

void TDropShadowEffect::Forget() {
  FDrawn = QImage();
  FSource = QImage();
}

void TDropShadowEffect::draw(QPainter *painter) {
  QPoint offset;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
  if (source.isNull()) return;
  if (painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
      source.devicePixelRatio() != 1.0) {
    QGraphicsDropShadowEffect::draw(painter);
    return;
  }
  // Qt draws the source anew for every paint; the shadow only has to follow
  // when that gives other pixels.
  const QImage pixels = source.toImage();
  if (offset != FOffset || pixels != FSource) {
    FSource = pixels;
    FOffset = offset;
    FDrawn = QImage();
    if (OpaqueOrClear(pixels)) {
      FDrawn = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
      FDrawn.fill(Qt::transparent);
      QPainter into(&FDrawn);
      // Qt's effect draws at the source's place on the device; the window
      // maps that place onto the picture.
      into.setWindow(QRect(offset, source.size()));
      into.setViewport(FDrawn.rect());
      QGraphicsDropShadowEffect::draw(&into);
      ++FRenders;
    }
  }
  if (FDrawn.isNull()) {
    QGraphicsDropShadowEffect::draw(painter);
    return;
  }
  const QTransform restore = painter->worldTransform();
  painter->setWorldTransform(QTransform());
  painter->drawImage(offset, FDrawn);
  painter->setWorldTransform(restore);
}
