#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPoint>

// QGraphicsDropShadowEffect's shadow, pixel for pixel, kept between paints.
// Qt's effect blurs its source anew on every paint, also when only something
// beneath it is repainted; this one does so only when the source shows other
// pixels or a setting changed. Where keeping the result could change a pixel
// (a translucent pixel in the source, a painter with opacity or another
// composition, a scaled device) it draws as Qt's effect does.
class TDropShadowEffect : public QGraphicsDropShadowEffect {
  Q_OBJECT

 public:
  explicit TDropShadowEffect(QObject *parent = nullptr);

  // How often the shadow was made: for tests of the keeping.
  int Renders() const { return FRenders; }

 protected:
  void draw(QPainter *painter) override;
  void sourceChanged(ChangeFlags flags) override;

 private:
  void Forget();

  QImage FDrawn;
  QImage FSource;
  QPoint FOffset;
  int FRenders = 0;
};
