#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <vector>

// A filled, outlined rectangle that takes every mouse action over its area
// (so whatever lies below it gets none) but never the keyboard.
//
// While it shows with an opaque fill at full opacity, the controls beneath
// it that lie wholly inside its area are not painted: their updates are off
// (QWidget::setUpdatesEnabled) until it hides, moves, changes, or they move.
// Qt leaves out what lies beneath an opaque widget by itself, but counts a
// widget that carries an effect, the panel's drop shadow included, as
// translucent: each change of a control beneath would repaint the whole
// stack there, rectangle and shadow included, for pixels nobody sees.
class TRectangle : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor fill READ Fill WRITE setFill)
  Q_PROPERTY(QColor stroke READ Stroke WRITE setStroke)
  Q_PROPERTY(double strokeThickness READ StrokeThickness WRITE setStrokeThickness)
  Q_PROPERTY(double fillOpacity READ FillOpacity WRITE setFillOpacity)

 public:
  explicit TRectangle(QWidget *parent = nullptr);
  ~TRectangle() override;

  QColor Fill() const { return FFill; }
  void setFill(const QColor &color);
  QColor Stroke() const { return FStroke; }
  void setStroke(const QColor &color);
  double StrokeThickness() const { return FStrokeThickness; }
  void setStrokeThickness(double thickness);
  double FillOpacity() const { return FOpacity; }
  void setFillOpacity(double opacity);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // Whether it shows every pixel of its area opaquely.
  bool Opaque() const;
  // Turns the updates of the controls it wholly covers off, and back on for
  // those it no longer covers.
  void Cover();
  void Uncover(QWidget *control);

  std::vector<QPointer<QWidget>> FCovered;
  QColor FFill{0xFF, 0xFF, 0xFF};
  QColor FStroke{0, 0, 0};
  double FStrokeThickness = 1;
  double FOpacity = 1;
};
