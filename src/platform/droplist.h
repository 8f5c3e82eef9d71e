#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

// For combo boxes whose drop-down list is made when it first opens.
//
// QComboBox makes its list (a window of its own holding a list view, its
// scroll bars and scroll arrows) as soon as the box's style or font changes
// or its size policy is set, so each box of a window pays for one at start,
// and a style sheet then polishes all of its parts. A box whose changeEvent
// leaves those changes to QWidget while it has no list, and that makes the
// list ready in showPopup, makes it only when the user opens it.
namespace tavolen {

// Whether box has made its list: the one window among its children.
inline bool HasDropList(const QComboBox &box) {
  for (const QObject *child : box.children())
    if (child->isWidgetType() && static_cast<const QWidget *>(child)->isWindow()) return true;
  return false;
}

// Whether QComboBox would make the list for event only to bring it up to
// date; the list made later starts from the box's style and font anyway.
// (Qt also drops the box's size hint there, which nothing here asks for:
// each box has a fixed place.)
inline bool ChangeNeedsNoDropList(const QComboBox &box, const QEvent &event) {
  return (event.type() == QEvent::StyleChange || event.type() == QEvent::FontChange) &&
         !HasDropList(box);
}

// The box's list, made if need be, in the box's font. The list lies in a
// window, which does not take its parent's font, and a look's sheet set
// anew gives an inherited font back to the desktop's; the view carries it
// as its own.
inline QAbstractItemView *PreparedDropList(QComboBox &box) {
  QAbstractItemView *list = box.view();
  list->setFont(box.font());
  return list;
}

}  // namespace tavolen
