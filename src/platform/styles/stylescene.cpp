/*
 * Keeps a target widget's style sheet in step with one style resource, reapplying it when the
 * target or resource changes, the resource reports changed, or it is destroyed. The same file also
 * sets up the application's built-in Fusion look.
 */
#include "platform/styles/stylescene.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

TStyleScene::TStyleScene(QWidget *target, QObject *parent) : QObject(parent), FTarget(target) {
  Apply();
}

void TStyleScene::SetTarget(QWidget *target) {
  if (target == FTarget) return;
  if (FTarget) FTarget->setStyleSheet(QString());
  FTarget = target;
  Apply();
}

void TStyleScene::SetStyle(TStyleResource *style) {
  if (style == FStyle) return;
  // The old connections go first, so the former resource's changed or destroyed signal cannot
  // reapply the wrong look later.
  disconnect(FChanged);
  disconnect(FDestroyed);
  FStyle = style;
  if (style) {
    FChanged = connect(style, &TStyleResource::changed, this, &TStyleScene::Apply);
    // By then FStyle no longer names the resource, so the built-in look shows.
    FDestroyed = connect(style, &QObject::destroyed, this, &TStyleScene::Apply);
  }
  Apply();
}

void TStyleScene::Apply() {
  if (!FTarget) return;
  if (FStyle)
    FStyle->ApplyTo(*FTarget);
  else if (!FTarget->styleSheet().isEmpty())
    FTarget->setStyleSheet(QString());
}

int TPopupPlacementStyle::styleHint(StyleHint hint, const QStyleOption *option,
                                    const QWidget *widget, QStyleHintReturn *returnData) const {
  // Zero opens the popup as a list below the box rather than centred over the current entry.
  if (hint == SH_ComboBox_Popup) return 0;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

namespace tavolen {

void UseBuiltInStyle(QApplication &application) {
  if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    auto *style = new TPopupPlacementStyle(fusion);
    QApplication::setStyle(style);
    application.setPalette(style->standardPalette());
  }
}

TStyleResource *StyleForIndex(const std::array<TStyleResource *, kStyleCount> &styles, int index) {
  // An index of -1 or 6 gives nullptr, and 0 to 5 pick that slot.
  if (index < 0 || index >= kStyleCount) return nullptr;
  return styles[static_cast<std::size_t>(index)];
}

}  // namespace tavolen
