#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "platform/busyindicator.h"
#include "platform/linklabel.h"
#include "platform/lists/currencycombobox.h"
#include "platform/rectangle.h"
#include "platform/styles/stylepopupbox.h"
#include "platform/textbox.h"

// The converter window's tree of controls, built from the same classes with
// the same names, places and fonts, so that a style sheet meets here what it
// meets in the window.
struct TMirrorWindow {
  TMirrorWindow();
  ~TMirrorWindow();

  // Lists filled and enabled, overlay hidden, as after a good start.
  void ShowLoaded();
  // Lists with "Loading...", everything disabled, overlay shown.
  void ShowLoading();

  std::unique_ptr<QWidget> ControlsScene;
  QWidget *Root1;
  QFrame *ToolBar1;
  TStylePopupBox *StylePopupBox;
  QLabel *Image1;
  TBusyIndicator *AniIndicator1;
  QPushButton *ConvertButton;
  TTextBox *CurrencyValueEdit;
  TCurrencyComboBox *CurrencyFromComboBox;
  TCurrencyComboBox *CurrencyToComboBox;
  TTextBox *CurrencyResultEdit;
  QLabel *Label1, *Label2, *Label3, *Label4;
  TLinkLabel *Label5, *Label6;
  TRectangle *Rectangle1, *Rectangle2;
  QLabel *Text1;
};
