// Draws the program's icon in its nine sizes and the tool bar logo.
// Run once after changing the art; the PNGs it writes are committed.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// s is the side in pixels. Every size is a fraction of s, so each icon size draws the same shape
// scaled.
void DrawIcon(QPainter &p, qreal s) {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
  QLinearGradient fill(body.topLeft(), body.bottomRight());
  fill.setColorAt(0, QColor(0x1f, 0x9e, 0x8f));
  fill.setColorAt(1, QColor(0x0e, 0x4d, 0x6e));
  p.setPen(QPen(QColor(0x0a, 0x33, 0x48), s / 48));
  p.setBrush(fill);
  // The corner radius is 20% of the side. The outline width is s/48, for example 2 px at 96.
  p.drawRoundedRect(body, s * 0.2, s * 0.2);

  // Two arcs with arrow heads: one amount turning into another.
  QPen arc(QColor(0xff, 0xd5, 0x4f), s * 0.085, Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  p.setBrush(Qt::NoBrush);
  const QRectF ring(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
  // Qt angles are in sixteenths of a degree, so these are two 120° arcs from 30° to 150° and from
  // 210° to 330°, opposite each other on the ring.
  p.drawArc(ring, 30 * 16, 120 * 16);
  p.drawArc(ring, 210 * 16, 120 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(arc.color());
  const qreal h = s * 0.11;
  // The first triangle points down at the left end of the upper arc. The second, below, points up
  // at the right end of the lower arc.
  QPainterPath head1;
  head1.moveTo(s * 0.24 - h, s * 0.35);
  head1.lineTo(s * 0.24 + h, s * 0.35);
  head1.lineTo(s * 0.24, s * 0.35 + h * 1.2);
  head1.closeSubpath();
  p.drawPath(head1);
  QPainterPath head2;
  head2.moveTo(s * 0.76 - h, s * 0.65);
  head2.lineTo(s * 0.76 + h, s * 0.65);
  head2.lineTo(s * 0.76, s * 0.65 - h * 1.2);
  head2.closeSubpath();
  p.drawPath(head2);

  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  // Rounding can make the letter too small to draw at small sizes. At 16 px, 16 × 0.34 gives 5,
  // which is raised to 6.
  font.setPixelSize(qMax(6, static_cast<int>(s * 0.34)));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("T"));
}

void DrawLogo(QPainter &p, int w, int h) {
  p.setRenderHint(QPainter::Antialiasing);
  const int side = 30;
  // The icon is painted into its own 30-pixel image and then drawn as a whole, so DrawIcon keeps
  // its own origin at 0,0.
  QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  {
    QPainter ip(&icon);
    DrawIcon(ip, side);
  }
  // Centred vertically: (40 − 30) / 2 puts it 5 px down in the 40-pixel logo.
  p.drawImage(0, (h - side) / 2, icon);
  const QRectF text(side + 2, 0, w - side - 2, h);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(10);
  p.setFont(font);
  p.setPen(QColor(0x0e, 0x4d, 0x6e));
  // The text area is split at half the height. The name sits bottom-aligned in the upper half, and
  // the subtitle below sits top-aligned in the lower half.
  p.drawText(text.adjusted(0, 0, 0, -h / 2.0), Qt::AlignLeft | Qt::AlignBottom,
             QStringLiteral("Tavolen"));
  font.setBold(false);
  font.setPixelSize(8);
  p.setFont(font);
  p.setPen(QColor(0x1f, 0x7e, 0x73));
  p.drawText(text.adjusted(0, h / 2.0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("converter"));
}

}  // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  // The output directory is the first argument, or the current directory. Its icons subdirectory
  // must already exist for the saves to succeed.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  for (int size : {256, 128, 96, 72, 64, 48, 32, 24, 16}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    DrawIcon(p, size);
    // Painting is ended before save, so the image is no longer held by the painter.
    p.end();
    // The first failed save returns 1, and sizes already written stay on disk.
    if (!image.save(QStringLiteral("%1/icons/tavolen-%2.png").arg(out).arg(size))) return 1;
  }
  QImage logo(83, 40, QImage::Format_ARGB32_Premultiplied);
  logo.fill(Qt::transparent);
  QPainter p(&logo);
  DrawLogo(p, 83, 40);
  p.end();
  if (!logo.save(out + QStringLiteral("/logo.png"))) return 1;
  std::puts("art written");
  return 0;
}
