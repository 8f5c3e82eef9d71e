#pragma once

#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

// The popup part of the style box: a drop-down of texts whose position is a
// stored number, not the combo box's own current index.
//
// SetItemIndex(v): v equal to the position held changes nothing and fires
// nothing. Otherwise v is stored and changed() fires afterwards: a negative
// v, or any v while there are no entries, leaves -1 held and an empty text;
// v within the entries shows that entry's text; v beyond them stays held with
// an empty text. A pick by the user (drop-down list, keys, wheel) goes
// through the same setter, so picking the entry already chosen fires nothing.
// The text is drawn centred.
class TPopupBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TPopupBox(QWidget *parent = nullptr);

  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);

  // Replaces the entries; the position stays as it is, and nothing fires.
  void SetItems(const QStringList &items);
  QStringList Items() const;
  // The text shown: the entry at the position, or empty.
  QString Text() const { return currentText(); }

  // The drop-down list is made when it first opens (platform/droplist.h).
  void showPopup() override;

 signals:
  void changed();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  // Shows the entry at the held position, or none.
  void ShowPosition();

  int FItemIndex = -1;
};

// The style box of the tool bar: the label part "Style : " (70 pixels wide,
// then a gap of 5) and the popup part, 21 pixels high and vertically centred,
// filling the rest. The popup part takes the keyboard focus for the box, and
// every change of its position is passed on as the box's changed().
class TStylePopupBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLabelWidth = 70;
  static constexpr int kGap = 5;
  static constexpr int kPartHeight = 21;

  explicit TStylePopupBox(QWidget *parent = nullptr);

  QLabel *TextLabel() const { return FTextLabel; }
  TPopupBox *PopupBox() const { return FPopupBox; }

  int ItemIndex() const { return FPopupBox->ItemIndex(); }
  void SetItemIndex(int index) { FPopupBox->SetItemIndex(index); }
  // The box's value is the popup part's position.
  int Value() const { return ItemIndex(); }
  void SetValue(int value) { SetItemIndex(value); }
  void SetItems(const QStringList &items) { FPopupBox->SetItems(items); }

  QSize sizeHint() const override;

 signals:
  void changed();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void LayOut();

  QLabel *FTextLabel;
  TPopupBox *FPopupBox;
};

namespace tavolen {
// The popup texts of the six styles, in popup order.
QStringList StyleItems();
}  // namespace tavolen
