/*
 * TPopupBox keeps its position in FItemIndex, apart from the combo box's current index. The user's
 * picks and SetItemIndex store it, and ShowPosition makes the shown entry match it again after any
 * change to the entries. TStylePopupBox places a label and a TPopupBox by hand on each resize and
 * passes the popup part's changed() on as its own.
 */
#include "platform/styles/stylepopupbox.h"

#include "platform/droplist.h"

#include <QAbstractItemModel>
#include <QResizeEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

TPopupBox::TPopupBox(QWidget *parent) : QComboBox(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // activated() comes from the user alone; currentIndexChanged() would also
  // come from the combo box selecting its first entry by itself.
  connect(this, &QComboBox::activated, this, [this](int index) { SetItemIndex(index); });
  // Entries added through the QComboBox interface must not move the shown
  // entry away from the held position either.
  QAbstractItemModel *items = model();
  connect(items, &QAbstractItemModel::rowsInserted, this, &TPopupBox::ShowPosition);
  connect(items, &QAbstractItemModel::rowsRemoved, this, &TPopupBox::ShowPosition);
  connect(items, &QAbstractItemModel::modelReset, this, &TPopupBox::ShowPosition);
}

void TPopupBox::SetItemIndex(int index) {
  if (index == FItemIndex) return;
  // With three entries, SetItemIndex(5) stores 5 and shows no text. With no entries, any index
  // stores -1.
  FItemIndex = index < 0 || count() == 0 ? -1 : index;
  ShowPosition();
  emit changed();
}

void TPopupBox::SetItems(const QStringList &items) {
  // Clearing and adding entries move the combo box's own index but never FItemIndex; the call
  // below puts the shown entry back.
  clear();
  addItems(items);
  ShowPosition();
}

QStringList TPopupBox::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  return items;
}

void TPopupBox::ShowPosition() {
  // An index outside 0 to count()-1 shows no entry. For example, 5 with three entries becomes -1.
  const int shown = FItemIndex >= 0 && FItemIndex < count() ? FItemIndex : -1;
  if (currentIndex() != shown) setCurrentIndex(shown);
}

void TPopupBox::showPopup() {
  tavolen::PreparedDropList(*this);
  QComboBox::showPopup();
}

void TPopupBox::changeEvent(QEvent *event) {
  // When ChangeNeedsNoDropList says so, the event skips QComboBox's handling and goes to
  // QWidget's.
  if (tavolen::ChangeNeedsNoDropList(*this, *event))
    QWidget::changeEvent(event);
  else
    QComboBox::changeEvent(event);
}

void TPopupBox::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.textAlignment = Qt::AlignCenter;
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

TStylePopupBox::TStylePopupBox(QWidget *parent)
    : QWidget(parent), FTextLabel(new QLabel(this)), FPopupBox(new TPopupBox(this)) {
  FTextLabel->setObjectName(QStringLiteral("TextLabel"));
  FTextLabel->setText(QStringLiteral("Style : "));
  FTextLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FTextLabel->setWordWrap(false);
  FTextLabel->setFocusPolicy(Qt::NoFocus);
  FPopupBox->setObjectName(QStringLiteral("PopupBox"));
  setFocusProxy(FPopupBox);
  connect(FPopupBox, &TPopupBox::changed, this, &TStylePopupBox::changed);
  // Lays out the parts at once rather than waiting for the resize event.
  resize(sizeHint());
  LayOut();
}

// 70 + 5 + 102 gives 177 by 21 pixels.
QSize TStylePopupBox::sizeHint() const { return {kLabelWidth + kGap + 102, kPartHeight}; }

void TStylePopupBox::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void TStylePopupBox::LayOut() {
  FTextLabel->setGeometry(0, 0, kLabelWidth, height());
  const int left = kLabelWidth + kGap;
  // At height 30 the popup part starts at (30-21)/2 = 4. At width 100 it gets 25 pixels, and below
  // 75 it gets 0.
  FPopupBox->setGeometry(left, (height() - kPartHeight) / 2, qMax(0, width() - left), kPartHeight);
}

namespace tavolen {
QStringList StyleItems() {
  return {QStringLiteral("AIR"),     QStringLiteral("Blend"),  QStringLiteral("Default"),
          QStringLiteral("Extreme"), QStringLiteral("Modern"), QStringLiteral("Vista")};
}
}  // namespace tavolen
