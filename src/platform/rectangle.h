#pragma once

#include <QColor>
#include <QWidget>

// A filled, outlined rectangle that takes every mouse action over its area
// (so whatever lies below it gets none) but never the keyboard.
class TRectangle : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor fill READ Fill WRITE setFill)
  Q_PROPERTY(QColor stroke READ Stroke WRITE setStroke)
  Q_PROPERTY(double strokeThickness READ StrokeThickness WRITE setStrokeThickness)
  Q_PROPERTY(double fillOpacity READ FillOpacity WRITE setFillOpacity)

 public:
  explicit TRectangle(QWidget *parent = nullptr);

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

 private:
  QColor FFill{0xFF, 0xFF, 0xFF};
  QColor FStroke{0, 0, 0};
  double FStrokeThickness = 1;
  double FOpacity = 1;
};
