/*
 * Draws kSpokes line spokes around the widget's centre and, while animating, moves the darkest
 * spoke one place every 80 ms. SetAnimating, showEvent and hideEvent all go through UpdateTimer,
 * so the timer runs only when the widget is both shown and animating.
 */
#include "platform/busyindicator.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace {
constexpr int kStepMilliseconds = 80;
}

TBusyIndicator::TBusyIndicator(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void TBusyIndicator::SetAnimating(bool animating) {
  // Setting the same value again neither restarts the timer nor repaints.
  if (FAnimating == animating) return;
  FAnimating = animating;
  UpdateTimer();
  update();
}

void TBusyIndicator::UpdateTimer() {
  if (FAnimating && isVisible()) {
    if (!FTimer.isActive()) FTimer.start(kStepMilliseconds, this);
  } else {
    FTimer.stop();
  }
}

void TBusyIndicator::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  UpdateTimer();
}

void TBusyIndicator::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  UpdateTimer();
}

void TBusyIndicator::timerEvent(QTimerEvent *event) {
  // Timer events from other timers go to the base class.
  if (event->timerId() != FTimer.timerId()) return QWidget::timerEvent(event);
  FStep = (FStep + 1) % kSpokes;
  update();
}

void TBusyIndicator::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(width(), height());
  // For a 48×48 widget: outer radius 22, inner 9.9, pen width 4.
  const qreal outer = side / 2 - 2;
  const qreal inner = outer * 0.45;
  painter.translate(width() / 2.0, height() / 2.0);
  QPen pen(QColor(0x40, 0x40, 0x40));
  pen.setWidthF(std::max<qreal>(2.0, side / 12));
  pen.setCapStyle(Qt::RoundCap);
  for (int i = 0; i < kSpokes; ++i) {
    // The spoke at the current step is darkest; the others fade behind it.
    const int age = (FStep - i + kSpokes) % kSpokes;
    QColor color = pen.color();
    // With 12 spokes, the spoke one step behind gets alpha 1 − 1/12 ≈ 0.92; when stopped, every
    // spoke draws at 0.25.
    color.setAlphaF(FAnimating ? 1.0 - age / static_cast<qreal>(kSpokes) : 0.25);
    QPen spokePen = pen;
    spokePen.setColor(color);
    painter.setPen(spokePen);
    painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
    painter.rotate(360.0 / kSpokes);
  }
}
