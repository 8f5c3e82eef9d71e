#include "platform/rectangle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A control that counts its paints and shows one colour.
class TSwatch : public QWidget {
 public:
  TSwatch(QColor color, QWidget *parent) : QWidget(parent), FColor(color) {}
  void SetColor(QColor color) {
    FColor = color;
    update();
  }
  int Paints() const { return FPaints; }

 protected:
  void paintEvent(QPaintEvent *) override {
    ++FPaints;
    QPainter(this).fillRect(rect(), FColor);
  }

 private:
  QColor FColor;
  int FPaints = 0;
};

void Flush() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// A window with a control wholly beneath the rectangle, one partly beneath
// it, and the rectangle above both, as the window's panel lies over the
// target list.
struct TScene {
  TScene() {
    window.resize(200, 120);
    beneath = new TSwatch(Qt::green, &window);
    beneath->setGeometry(40, 40, 60, 20);
    partly = new TSwatch(Qt::green, &window);
    partly->setGeometry(10, 90, 60, 20);
    rectangle = new TRectangle(&window);
    rectangle->setGeometry(30, 30, 120, 70);
    rectangle->setFill(QColor(51, 51, 51));
    rectangle->setStroke(Qt::white);
    rectangle->setStrokeThickness(4);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    Flush();
  }

  // Whether a change of each control was painted.
  std::pair<bool, bool> Painted() {
    const int before[2] = {beneath->Paints(), partly->Paints()};
    beneath->update();
    partly->update();
    Flush();
    return {beneath->Paints() > before[0], partly->Paints() > before[1]};
  }

  QColor OnScreen(QPoint at) {
    return window.screen()->grabWindow(window.winId()).toImage().pixelColor(at);
  }

  QWidget window;
  TSwatch *beneath;
  TSwatch *partly;
  TRectangle *rectangle;
};

TEST(RectangleTest, AControlWhollyBeneathAnOpaqueRectangleIsNotPainted) {
  TScene scene;
  EXPECT_EQ(scene.Painted(), std::pair(false, true));
  EXPECT_EQ(scene.OnScreen({70, 50}), QColor(51, 51, 51));

  // What changed beneath shows once the rectangle is gone.
  scene.beneath->SetColor(Qt::red);
  scene.rectangle->hide();
  Flush();
  EXPECT_EQ(scene.OnScreen({70, 50}), QColor(Qt::red));
  EXPECT_EQ(scene.Painted(), std::pair(true, true));

  scene.rectangle->show();
  Flush();
  EXPECT_EQ(scene.Painted(), std::pair(false, true));
}

// Whatever lets the control show, or could, gives its paints back.
TEST(RectangleTest, AControlThatMayShowIsPaintedAgain) {
  struct TCase {
    const char *name;
    void (*change)(TScene &);
  };
  const TCase cases[] = {
      {"translucent fill", [](TScene &s) { s.rectangle->setFill(QColor(51, 51, 51, 200)); }},
      {"fill opacity below 1", [](TScene &s) { s.rectangle->setFillOpacity(0.5); }},
      {"the control moves out", [](TScene &s) { s.beneath->move(150, 90); }},
      {"the control grows out", [](TScene &s) { s.beneath->resize(140, 20); }},
      {"the control is raised", [](TScene &s) { s.beneath->raise(); }},
      {"the rectangle moves away", [](TScene &s) { s.rectangle->move(60, 30); }},
      {"the rectangle is lowered", [](TScene &s) { s.rectangle->lower(); }},
      {"the rectangle is destroyed", [](TScene &s) { delete s.rectangle; }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TScene scene;
    ASSERT_EQ(scene.Painted(), std::pair(false, true));
    c.change(scene);
    scene.beneath->SetColor(Qt::red);
    Flush();
    EXPECT_TRUE(scene.Painted().first);
    const QPoint centre = scene.beneath->geometry().center();
    if (scene.window.childAt(centre) == scene.beneath) {
      EXPECT_EQ(scene.OnScreen(centre), QColor(Qt::red));
    }
  }
}

TEST(RectangleTest, UpdatesTurnedOffElsewhereStayOff) {
  TScene scene;
  scene.rectangle->hide();
  Flush();
  scene.beneath->setUpdatesEnabled(false);
  scene.rectangle->show();
  scene.rectangle->hide();
  EXPECT_FALSE(scene.beneath->updatesEnabled());
}

// A repaint of part of the rectangle gives the pixels a whole paint gives
// there, whether or not the part touches the outline.
TEST(RectangleTest, APartRepaintedShowsWhatTheWholeShowsThere) {
  for (const double thickness : {1.0, 2.5, 4.0}) {
    for (const double opacity : {1.0, 0.5}) {
      TRectangle rectangle;
      rectangle.resize(60, 40);
      rectangle.setFill(QColor(51, 51, 51));
      rectangle.setStroke(Qt::white);
      rectangle.setStrokeThickness(thickness);
      rectangle.setFillOpacity(opacity);
      const auto render = [&](const QRegion &region) {
        QImage image(rectangle.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0, 80, 160));
        // Qt puts the region's top left at the offset given.
        rectangle.render(&image, region.boundingRect().topLeft(), region);
        return image;
      };
      const QImage whole = render(QRegion());
      // Parts from the very edge to well inside, all the way round.
      for (int inset = 0; inset <= 8; ++inset) {
        SCOPED_TRACE(testing::Message() << "thickness " << thickness << ", opacity " << opacity
                                        << ", inset " << inset);
        const QRect part = rectangle.rect().adjusted(inset, inset, -inset, -inset);
        const QImage image = render(part);
        EXPECT_EQ(image.copy(part), whole.copy(part));
        const QRect corner(inset, inset, 6, 6);
        EXPECT_EQ(render(corner).copy(corner), whole.copy(corner));
      }
    }
  }
}

}  // namespace
