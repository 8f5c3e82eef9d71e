#include "platform/shadoweffect.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A backdrop with a panel on it, as the window's overlay has: an opaque
// (or, for the other case, translucent) panel with a line of text, its drop
// shadow falling on the backdrop.
class TPanel : public QWidget {
 public:
  explicit TPanel(QColor fill, QWidget *parent) : QWidget(parent), FFill(fill) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), FFill);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
  }

 private:
  QColor FFill;
};

struct TScene {
  explicit TScene(QColor fill) {
    backdrop.setFixedSize(200, 120);
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setBrush(QPalette::Window, QLinearGradient(0, 0, 0, 120));
    QLinearGradient gradient(0, 0, 0, 120);
    gradient.setColorAt(0, QColor(0xff, 0xff, 0xff));
    gradient.setColorAt(1, QColor(0x40, 0x80, 0xc0));
    palette.setBrush(QPalette::Window, gradient);
    backdrop.setPalette(palette);
    panel = new TPanel(fill, &backdrop);
    panel->setGeometry(30, 40, 140, 40);
    text = new QLabel(QStringLiteral("Please wait..."), panel);
    text->setGeometry(4, 4, 132, 32);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: white"));
  }

  // Sets up the effect as the window does.
  template <class Effect>
  Effect *Shade() {
    auto *effect = new Effect(panel);
    effect->setOffset(3 * 0.70710678, 3 * 0.70710678);
    effect->setBlurRadius(6);
    effect->setColor(QColor(0, 0, 0, 230));
    panel->setGraphicsEffect(effect);
    return effect;
  }

  QImage Shot() { return backdrop.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

  QWidget backdrop;
  TPanel *panel;
  QLabel *text;
};

TEST(DropShadowEffectTest, DrawsQtsShadowPixelForPixelAndKeepsIt) {
  for (const QColor fill : {QColor(51, 51, 51), QColor(51, 51, 51, 128)}) {
    SCOPED_TRACE(fill.alpha());
    TScene qt(fill);
    qt.Shade<QGraphicsDropShadowEffect>();
    TScene ours(fill);
    TDropShadowEffect *effect = ours.Shade<TDropShadowEffect>();

    const QImage expected = qt.Shot();
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(ours.Shot(), expected);
    // A translucent panel is drawn as Qt draws it, every time.
    const int kept = fill.alpha() == 255 ? 1 : 0;
    EXPECT_EQ(effect->Renders(), kept);
    // Painted again unchanged: the shadow kept, the same pixels.
    EXPECT_EQ(ours.Shot(), expected);
    EXPECT_EQ(effect->Renders(), kept);

    // Other pixels in the panel: the shadow follows, as Qt's does.
    qt.text->setText(QStringLiteral("Loading..."));
    ours.text->setText(QStringLiteral("Loading..."));
    const QImage changed = qt.Shot();
    EXPECT_EQ(ours.Shot(), changed);
    EXPECT_EQ(effect->Renders(), 2 * kept);

    // So does a setting of the effect's.
    qt.panel->graphicsEffect()->setProperty("blurRadius", 10);
    effect->setBlurRadius(10);
    const QImage blurred = qt.Shot();
    EXPECT_NE(blurred, changed);
    EXPECT_EQ(ours.Shot(), blurred);
    EXPECT_EQ(ours.Shot(), blurred);
  }
}

}  // namespace
