#include "platform/rectangle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

TRectangle::TRectangle(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Hover must not reach the controls below either.
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
}

void TRectangle::setFill(const QColor &color) {
  FFill = color;
  update();
}

void TRectangle::setStroke(const QColor &color) {
  FStroke = color;
  update();
}

void TRectangle::setStrokeThickness(double thickness) {
  FStrokeThickness = thickness;
  update();
}

void TRectangle::setFillOpacity(double opacity) {
  FOpacity = opacity;
  update();
}

void TRectangle::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setOpacity(FOpacity);
  painter.fillRect(rect(), FFill);
  if (FStrokeThickness > 0) {
    // The outline lies inside the rectangle's area.
    const double half = FStrokeThickness / 2;
    QPen pen(FStroke, FStrokeThickness);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
  }
}

void TRectangle::mousePressEvent(QMouseEvent *event) { event->accept(); }
void TRectangle::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void TRectangle::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void TRectangle::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void TRectangle::wheelEvent(QWheelEvent *event) { event->accept(); }
