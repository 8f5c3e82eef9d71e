/*
 * Builds, at fixed positions and sizes, a window of converter controls to be drawn for style
 * checks. A scene widget holds Root1, which carries a toolbar, the value and result boxes, two
 * currency lists, captions, link labels and two overlay rectangles. Every widget is created with a
 * parent, so the scene, held by a unique_ptr, owns the whole tree. ShowLoaded and ShowLoading
 * switch the same widgets between a filled state and a waiting state, and the constructor ends in
 * the filled one.
 */
#include "mirrorwindow.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

#include "platform/busyindicator.h"
#include "platform/linklabel.h"
#include "platform/lists/currencycombobox.h"
#include "platform/rectangle.h"
#include "platform/styles/stylepopupbox.h"
#include "platform/textbox.h"

namespace {

QFont PixelFont(const QString &family, int pixels, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

template <class T>
T *Make(QWidget *parent, const char *name, int x, int y, int w, int h) {
  // Created with a parent, which then deletes it; the caller keeps only a non-owning pointer.
  T *widget = new T(parent);
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

// A right-aligned caption, 52 by 15 pixels at x 10, left of the controls that start at x 68; word
// wrap lets a longer caption break.
QLabel *Caption(QWidget *parent, const char *name, int y, const char *text) {
  QLabel *label = Make<QLabel>(parent, name, 10, y, 52, 15);
  label->setText(QLatin1String(text));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setWordWrap(true);
  return label;
}

// Clears first, so a second call does not append a second copy; the eleven entries carry null
// data, and index 1, the second entry, is selected.
void Fill(TCurrencyComboBox *list) {
  list->Clear();
  for (const char *text :
       {"Euro (EUR)", "Japanese Yen (JPY)", "Swiss Franc (CHF)", "US Dollar (USD)",
        "Pound Sterling (GBP)", "Canadian Dollar (CAD)", "Danish Krone (DKK)",
        "Norwegian Krone (NOK)", "Polish Zloty (PLN)", "Swedish Krona (SEK)", "Czech Koruna (CZK)"})
    list->AddEntry(QLatin1String(text), nullptr);
  list->SetItemIndex(1);
}

}  // namespace

TMirrorWindow::TMirrorWindow() : ControlsScene(std::make_unique<QWidget>()) {
  ControlsScene->setObjectName(QStringLiteral("ControlsScene"));
  ControlsScene->setFont(PixelFont(QStringLiteral("Menlo"), 13));
  ControlsScene->resize(326, 331);
  Root1 = Make<QWidget>(ControlsScene.get(), "Root1", 0, 0, 326, 331);
  Root1->setFont(PixelFont(QStringLiteral("Tahoma"), 11));

  ToolBar1 = Make<QFrame>(Root1, "ToolBar1", 0, 0, 326, 47);
  StylePopupBox = Make<TStylePopupBox>(ToolBar1, "StylePopupBox", 142, 14, 177, 21);
  StylePopupBox->SetItems(tavolen::StyleItems());
  StylePopupBox->SetItemIndex(5);
  Image1 = Make<QLabel>(ToolBar1, "Image1", 12, 4, 83, 40);
  // An 83 by 40 transparent picture with a filled circle 36 across; the painter is scoped so that
  // painting ends before the pixmap is handed to the label.
  QPixmap logo(83, 40);
  logo.fill(Qt::transparent);
  {
    QPainter painter(&logo);
    painter.setBrush(QColor(0x20, 0x70, 0xC0));
    painter.drawEllipse(2, 2, 36, 36);
  }
  Image1->setPixmap(logo);
  AniIndicator1 = Make<TBusyIndicator>(ToolBar1, "AniIndicator1", 103, 6, 30, 35);

  ConvertButton = Make<QPushButton>(Root1, "ConvertButton", 123, 234, 80, 22);
  ConvertButton->setText(QStringLiteral("Convert"));
  ConvertButton->setAutoDefault(false);
  CurrencyValueEdit = Make<TTextBox>(Root1, "CurrencyValueEdit", 68, 62, 220, 39);
  CurrencyValueEdit->setFont(PixelFont(QStringLiteral("Tahoma"), 24));
  CurrencyFromComboBox = Make<TCurrencyComboBox>(Root1, "CurrencyFromComboBox", 68, 113, 220, 22);
  CurrencyToComboBox = Make<TCurrencyComboBox>(Root1, "CurrencyToComboBox", 68, 147, 220, 22);
  CurrencyResultEdit = Make<TTextBox>(Root1, "CurrencyResultEdit", 68, 180, 220, 39);
  CurrencyResultEdit->setFont(PixelFont(QStringLiteral("Tahoma"), 24));
  CurrencyResultEdit->setReadOnly(true);

  Label1 = Caption(Root1, "Label1", 74, "Value : ");
  Label2 = Caption(Root1, "Label2", 116, "From : ");
  Label3 = Caption(Root1, "Label3", 150, "To : ");
  Label4 = Caption(Root1, "Label4", 192, "Result : ");
  Label5 = Make<TLinkLabel>(Root1, "Label5", 53, 271, 220, 18);
  Label5->setText(QStringLiteral("\u00A9 2026 Tavolen Software"));
  Label6 = Make<TLinkLabel>(Root1, "Label6", 53, 296, 220, 18);
  Label6->setText(QStringLiteral("P o w e r e d   b y   Q t"));
  for (QLabel *link : {static_cast<QLabel *>(Label5), static_cast<QLabel *>(Label6)}) {
    link->setAlignment(Qt::AlignCenter);
    link->setWordWrap(true);
  }

  // Created after the controls, so as later siblings the rectangles are drawn above them.
  // Rectangle1 covers everything below the 47 pixel toolbar at half opacity, and Rectangle2 frames
  // the wait text in the middle.
  Rectangle1 = Make<TRectangle>(Root1, "Rectangle1", 0, 47, 326, 284);
  Rectangle1->setFill(QColor(0x33, 0x33, 0x33));
  Rectangle1->setStroke(QColor(0, 0, 0));
  Rectangle1->setStrokeThickness(1);
  Rectangle1->setFillOpacity(0.5);
  Rectangle2 = Make<TRectangle>(Root1, "Rectangle2", 23, 145, 280, 50);
  Rectangle2->setFill(QColor(0x33, 0x33, 0x33));
  Rectangle2->setStroke(QColor(0xFF, 0xFF, 0xFF));
  Rectangle2->setStrokeThickness(4);
  Text1 = Make<QLabel>(Rectangle2, "Text1", 4, 4, 272, 42);
  Text1->setText(QStringLiteral("Please wait..."));
  Text1->setAlignment(Qt::AlignCenter);
  Text1->setWordWrap(true);
  Text1->setFont(PixelFont(QStringLiteral("Tahoma"), 20, true));
  Text1->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
  ShowLoaded();
}

TMirrorWindow::~TMirrorWindow() = default;

void TMirrorWindow::ShowLoaded() {
  // Fill selects index 1 in both lists; resetting the from list to 0 leaves it on the first entry
  // and the to list on the second.
  Fill(CurrencyFromComboBox);
  Fill(CurrencyToComboBox);
  CurrencyFromComboBox->SetItemIndex(0);
  // The element type is spelled out because a braced list mixing a QPushButton pointer and list
  // pointers cannot deduce one.
  for (QWidget *w :
       std::initializer_list<QWidget *>{ConvertButton, CurrencyFromComboBox, CurrencyToComboBox})
    w->setEnabled(true);
  CurrencyValueEdit->setText(QStringLiteral("100"));
  CurrencyResultEdit->setText(QStringLiteral("0.6512"));
  AniIndicator1->hide();
  AniIndicator1->SetAnimating(false);
  Rectangle1->hide();
  Rectangle2->hide();
}

void TMirrorWindow::ShowLoading() {
  // Each list is left with a single disabled Loading entry; ShowLoaded refills both through Fill.
  for (TCurrencyComboBox *list : {CurrencyFromComboBox, CurrencyToComboBox}) {
    list->Clear();
    list->AddEntry(QStringLiteral("Loading..."), nullptr);
    list->SetItemIndex(0);
    list->setEnabled(false);
  }
  ConvertButton->setEnabled(false);
  AniIndicator1->show();
  AniIndicator1->SetAnimating(true);
  Rectangle1->show();
  Rectangle2->show();
}
