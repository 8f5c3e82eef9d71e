#include "platform/rectangle.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>
#include <QWheelEvent>

#include <algorithm>

TRectangle::TRectangle(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Hover must not reach the controls below either.
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
}

TRectangle::~TRectangle() {
  for (const QPointer<QWidget> &control : FCovered)
    if (control) control->setUpdatesEnabled(true);
}

bool TRectangle::Opaque() const {
  // A drop shadow draws its source unchanged; any other effect may not.
  const QGraphicsEffect *effect = graphicsEffect();
  return FOpacity >= 1 && FFill.alpha() == 255 &&
         (!effect || qobject_cast<const QGraphicsDropShadowEffect *>(effect));
}

void TRectangle::Cover() {
  std::vector<QWidget *> covered;
  QWidget *parent = parentWidget();
  if (parent && !isHidden() && Opaque()) {
    const QRect area = geometry();
    // The siblings before it in its parent's list lie beneath it.
    for (QObject *child : parent->children()) {
      if (child == this) break;
      auto *control = qobject_cast<QWidget *>(child);
      if (control && !control->isWindow() && area.contains(control->geometry())) covered.push_back(control);
    }
  }
  for (const QPointer<QWidget> &control : std::vector(FCovered))
    if (control && std::find(covered.begin(), covered.end(), control.data()) == covered.end())
      Uncover(control);
  for (QWidget *control : covered) {
    const bool known = std::any_of(FCovered.begin(), FCovered.end(),
                                   [&](const QPointer<QWidget> &c) { return c == control; });
    // One whose updates someone else turned off is theirs to turn on.
    if (known || !control->updatesEnabled()) continue;
    control->setUpdatesEnabled(false);
    control->installEventFilter(this);
    FCovered.emplace_back(control);
  }
  std::erase_if(FCovered, [](const QPointer<QWidget> &c) { return c.isNull(); });
}

void TRectangle::Uncover(QWidget *control) {
  control->removeEventFilter(this);
  control->setUpdatesEnabled(true);
  std::erase_if(FCovered, [&](const QPointer<QWidget> &c) { return c == control || c.isNull(); });
}

namespace {

// A change of a widget's place, size, stacking or parent, which may change
// what a rectangle covers.
bool MovesWidget(const QEvent &event) {
  switch (event.type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TRectangle::event(QEvent *event) {
  const bool result = QWidget::event(event);
  const QEvent::Type type = event->type();
  if (MovesWidget(*event) || type == QEvent::Show || type == QEvent::ShowToParent ||
      type == QEvent::HideToParent)
    Cover();
  return result;
}

bool TRectangle::eventFilter(QObject *watched, QEvent *event) {
  if (MovesWidget(*event)) Cover();
  return QWidget::eventFilter(watched, event);
}

void TRectangle::setFill(const QColor &color) {
  FFill = color;
  Cover();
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
  Cover();
  update();
}

void TRectangle::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  painter.setOpacity(FOpacity);
  painter.fillRect(rect(), FFill);
  // The outline lies in a band along the edges, inside the area. Qt strokes
  // all of it, however little the clip lets through, and a control changing
  // beneath an overlay repaints only a part well inside it.
  const int band = qCeil(FStrokeThickness) + 1;
  if (FStrokeThickness > 0 &&
      !rect().adjusted(band, band, -band, -band).contains(event->region().boundingRect())) {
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
