#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>
#include <array>

#include "platform/styles/styleresource.h"

class QApplication;

// Draws a target widget and everything inside it with the look of one style
// resource: its sheet is set on the target, and set again whenever the
// resource's look changes. With no resource, or an empty one, the target
// carries no sheet and shows the built-in look. The target's sheet is the
// scene's alone to set.
class TStyleScene : public QObject {
  Q_OBJECT

 public:
  explicit TStyleScene(QWidget *target = nullptr, QObject *parent = nullptr);

  QWidget *Target() const { return FTarget; }
  // Takes the sheet off the previous target and applies the look to the new.
  void SetTarget(QWidget *target);

  TStyleResource *Style() const { return FStyle; }
  // The resource held: nothing. Another one (or none): its look at once.
  void SetStyle(TStyleResource *style);

 private:
  void Apply();

  QPointer<QWidget> FTarget;
  QPointer<TStyleResource> FStyle;
  QMetaObject::Connection FChanged;
  QMetaObject::Connection FDestroyed;
};

// A style over another that drops every combo box's entries as a plain list
// below the box. Fusion would open a menu centred on the current entry,
// which ignores the row count and a sheet's list colours. As the
// application's style it lies under every look's sheet too. (A sheet of the
// widget's own could say the same, but stops the fonts its parents give.)
class TPopupPlacementStyle : public QProxyStyle {
  Q_OBJECT

 public:
  using QProxyStyle::QProxyStyle;

  int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                const QWidget *widget = nullptr,
                QStyleHintReturn *returnData = nullptr) const override;
};

namespace tavolen {

inline constexpr int kStyleCount = 6;

// The built-in look: Qt's Fusion style with its own palette, whatever the
// desktop's style and colours are, under TPopupPlacementStyle.
void UseBuiltInStyle(QApplication &application);

// The resource at a style popup position; nullptr for a position outside
// 0 to 5, which is to change nothing.
TStyleResource *StyleForIndex(const std::array<TStyleResource *, kStyleCount> &styles, int index);

}  // namespace tavolen
