/*
 * Checks the converter window end to end through the WindowTest fixture: a test calls CreateForm,
 * and ShowForm when it needs a shown window, then inspects geometry, fonts, tab order, clicks and
 * settings. Settings go in through WriteSettings before CreateForm and are read back with
 * ReadSettings after FForm.reset(), since the form has written them once it is destroyed.
 * Addresses the form opens are collected in FOpened and reports in FReports. LoadedWindowTest adds
 * a loopback rate service and runs the loader once, so both currency lists are loaded before its
 * tests begin.
 */
#include <fontconfig/fontconfig.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "fakeservice.h"
#include "mainunit.h"
#include "platform/application.h"
#include "platform/lists/currencycombobox.h"
#include "platform/styles/stylepopupbox.h"
#include "qtprint.h"
#include "windowtest.h"

namespace {

using tavolen::test::WindowTest;

// Equal minimum and maximum sizes keep the frame from being resized; the nine icon sizes are the
// ones the next test compares pixel for pixel.
TEST_F(WindowTest, FixedFrameWithCaption) {
  CreateForm();
  EXPECT_EQ(FForm->size(), QSize(326, 331));
  EXPECT_EQ(FForm->minimumSize(), FForm->maximumSize());
  const Qt::WindowFlags flags = FForm->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(FForm->windowTitle(), "Tavolen Converter");
  EXPECT_EQ(FForm->windowIcon().availableSizes().size(), 9);
}

// The icon and the logo are compiled in as raw pixels: they must be exactly
// the pictures in resources/, as decoding the PNGs would give them.
TEST_F(WindowTest, IconAndLogoAreThePixelsOfTheirPictures) {
  CreateForm();
  // Both sides are converted to premultiplied ARGB32, so the comparison is of pixels and not of
  // image formats.
  auto decoded = [](const QString &file) {
    return QImage(QStringLiteral(TAVOLEN_RESOURCES "/") + file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  const QIcon icon = FForm->windowIcon();
  for (int size : {256, 128, 96, 72, 64, 48, 32, 24, 16}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    const QImage expected = decoded(QStringLiteral("icons/tavolen-%1.png").arg(size));
    ASSERT_EQ(expected.size(), QSize(size, size));
    EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected);
  }
  const QImage logo = decoded(QStringLiteral("logo.png"));
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(FForm->Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), logo);
}

// The controls are created in the scene's font; each must still end in its
// own, and the form keep its font without passing it on.
TEST_F(WindowTest, FormSceneAndControlsKeepTheirFonts) {
  CreateForm();
  struct Case {
    QWidget *widget;
    const char *family;
    int pixels;
    bool bold;
  };
  const Case cases[] = {
      {FForm.get(), "Menlo", 13, false},
      {FForm->Root1, "Tahoma", 11, false},
      {FForm->Label1, "Tahoma", 11, false},
      {FForm->Label6, "Tahoma", 11, false},
      {FForm->ConvertButton, "Tahoma", 11, false},
      {FForm->CurrencyValueEdit, "Tahoma", 24, false},
      {FForm->CurrencyResultEdit, "Tahoma", 24, false},
      {FForm->Text1, "Tahoma", 20, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    EXPECT_EQ(c.widget->font().family(), c.family);
    EXPECT_EQ(c.widget->font().pixelSize(), c.pixels);
    EXPECT_EQ(c.widget->font().bold(), c.bold);
  }
}

// The application font is saved first so it can be restored before the checks and no failure
// passes a changed font on to later tests.
TEST_F(WindowTest, MakingTheWindowLeavesTheApplicationsFontsAsTheyWere) {
  const QFont before = QApplication::font();
  // A desktop may give particular classes fonts of their own (the error
  // report's QMessageBox among them).
  QFont reportFont(QStringLiteral("Serif"));
  reportFont.setPixelSize(17);
  // A class font set before the form exists; the form must leave it in place, as it must leave the
  // application font.
  QApplication::setFont(reportFont, "QMessageBox");
  CreateForm();
  const QFont after = QApplication::font();
  const QFont reportAfter = QApplication::font("QMessageBox");
  QApplication::setFont(before);
  EXPECT_EQ(after, before);
  EXPECT_EQ(reportAfter, reportFont);
}

TEST_F(WindowTest, ControlsStandWhereTheFormPutsThem) {
  CreateForm();
  struct Control {
    const char *name;
    QRect geometry;
    const char *text;  // nullptr: not checked
  };
  // Geometries are in each control's parent's coordinates, so Text1's (4, 4) is measured from its
  // parent's corner and not from the window's.
  const Control controls[] = {
      {"ControlsScene", {0, 0, 326, 331}, nullptr},
      {"Root1", {0, 0, 326, 331}, nullptr},
      {"ToolBar1", {0, 0, 326, 47}, nullptr},
      {"StylePopupBox", {142, 14, 177, 21}, nullptr},
      {"Image1", {12, 4, 83, 40}, nullptr},
      {"AniIndicator1", {103, 6, 30, 35}, nullptr},
      {"ConvertButton", {123, 234, 80, 22}, "Convert"},
      {"CurrencyValueEdit", {68, 62, 220, 39}, nullptr},
      {"CurrencyFromComboBox", {68, 113, 220, 22}, nullptr},
      {"CurrencyToComboBox", {68, 147, 220, 22}, nullptr},
      {"CurrencyResultEdit", {68, 180, 220, 39}, nullptr},
      {"Label1", {10, 74, 52, 15}, "Value : "},
      {"Label2", {10, 116, 52, 15}, "From : "},
      {"Label3", {10, 150, 52, 15}, "To : "},
      {"Label4", {10, 192, 52, 15}, "Result : "},
      {"Label5", {53, 271, 220, 18}, nullptr},
      {"Label6", {53, 296, 220, 18}, "P o w e r e d   b y   Q t"},
      {"Rectangle1", {0, 47, 326, 284}, nullptr},
      {"Rectangle2", {23, 145, 280, 50}, nullptr},
      {"Text1", {4, 4, 272, 42}, "Please wait..."},
  };
  for (const Control &c : controls) {
    SCOPED_TRACE(c.name);
    // findChild searches the whole tree by object name. An ASSERT failure here ends the whole
    // test, not only this entry.
    auto *widget = FForm->findChild<QWidget *>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    if (c.text) {
      // Labels and buttons both expose "text" as a property, so one check covers both kinds.
      EXPECT_EQ(widget->property("text").toString(), QString::fromUtf8(c.text));
    }
  }
  EXPECT_TRUE(FForm->CurrencyResultEdit->isReadOnly());
  EXPECT_FALSE(FForm->CurrencyValueEdit->isReadOnly());
  EXPECT_FALSE(FForm->Image1->toolTip().isEmpty());
  EXPECT_FALSE(FForm->Image1->pixmap().isNull());
  EXPECT_EQ(FForm->Image1->pixmap().size(), QSize(83, 40));
  EXPECT_TRUE(FForm->Label5->text().contains(QLatin1String(tavolen::kMakerName)));
  EXPECT_EQ(FForm->Text1->font().family(), "Tahoma");
  EXPECT_FALSE(FForm->Rectangle1->isHidden());
  EXPECT_FALSE(FForm->Rectangle2->isHidden());
}

TEST_F(WindowTest, TabCyclesThroughEnabledControls) {
  CreateForm();
  ShowForm();
  // Starts at the amount box and presses Tab at most seven times, recording each control that gets
  // focus; it stops once focus comes back to the amount box, so a closed cycle ends with
  // "CurrencyValueEdit".
  auto cycle = [&] {
    QStringList visited;
    FForm->CurrencyValueEdit->setFocus();
    for (int i = 0; i < 7 && visited.size() < 7; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
      if (visited.back() == "CurrencyValueEdit") break;
    }
    return visited;
  };
  // While the lists load, the disabled controls are passed over.
  EXPECT_EQ(cycle(), QStringList({"CurrencyResultEdit", "PopupBox", "CurrencyValueEdit"}));

  // Enabling the lists and the button, as a finished load would, puts them back into the Tab order
  // between the amount and result boxes.
  FForm->CurrencyFromComboBox->setEnabled(true);
  FForm->CurrencyToComboBox->setEnabled(true);
  FForm->ConvertButton->setEnabled(true);
  EXPECT_EQ(cycle(), QStringList({"CurrencyFromComboBox", "CurrencyToComboBox", "CurrencyResultEdit",
                                  "ConvertButton", "PopupBox", "CurrencyValueEdit"}));
}

TEST_F(WindowTest, OverlayTakesTheMouseButNotTheKeyboard) {
  CreateForm();
  // The overlay stands while the lists load; the load, if its timer fired
  // during a slow run, would take it away under the clicks.
  FForm->LoaderTimer.SetEnabled(false);
  ShowForm();
  FForm->ConvertButton->setEnabled(true);
  QSignalSpy clicked(FForm->ConvertButton, &QPushButton::clicked);
  FForm->CurrencyResultEdit->setFocus();

  // None of these three clicks may reach its control: Convert stays unclicked, focus stays in the
  // result box and no address is opened.
  ClickAt(FForm->ConvertButton);
  ClickAt(FForm->CurrencyValueEdit);
  ClickAt(FForm->Label5);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(QApplication::focusWidget(), FForm->CurrencyResultEdit);
  EXPECT_TRUE(FOpened.isEmpty());

  // The overlay does not take keyboard input: typing still reaches the amount box beneath it.
  FForm->CurrencyValueEdit->setFocus();
  FForm->CurrencyValueEdit->clear();
  QTest::keyClicks(FForm->CurrencyValueEdit, "12");
  EXPECT_EQ(FForm->CurrencyValueEdit->text(), "12");

  auto *popup = FForm->StylePopupBox->findChild<QComboBox *>("PopupBox");
  ASSERT_NE(popup, nullptr);
  // The style popup still opens by a click while the overlay stands.
  ClickAt(popup);
  EXPECT_TRUE(popup->view()->isVisible());
  popup->hidePopup();

  // The same clicks reach the controls once the overlay has gone.
  HideOverlay();
  ClickAt(FForm->ConvertButton);
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(WindowTest, AmountBoxDropsTypedCharactersOutsideTheFilter) {
  CreateForm();
  ShowForm();
  TTextBox *box = FForm->CurrencyValueEdit;
  box->setFocus();
  struct Case {
    const char *typed;
    const char *text;
  };
  // Letters, spaces and slashes are dropped, so "x1y" leaves only "1"; every character of the
  // filter itself goes in.
  const Case cases[] = {
      {"a", ""}, {" ", ""}, {"/", ""}, {"x1y", "1"}, {"0123456789.,-+", "0123456789.,-+"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    box->clear();
    QTest::keyClicks(box, c.typed);
    EXPECT_EQ(box->text(), c.text);
  }
  // A paste goes around the typed-character filter, keeping the letters, the space and the slash.
  box->clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("a b/1"));
  QTest::keySequence(box, QKeySequence::Paste);
  EXPECT_EQ(box->text(), "a b/1");
}

TEST_F(WindowTest, TheFilterHoldsWhateverModifiersATypedKeyCarries) {
  CreateForm();
  ShowForm();
  TTextBox *box = FForm->CurrencyValueEdit;
  box->setFocus();
  struct Case {
    const char *name;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"none", Qt::NoModifier},
      {"Shift", Qt::ShiftModifier},
      {"Alt", Qt::AltModifier},
      {"Super", Qt::MetaModifier},
      {"Ctrl+Alt", Qt::ControlModifier | Qt::AltModifier},
      {"Super+Shift", Qt::MetaModifier | Qt::ShiftModifier},
      {"keypad", Qt::KeypadModifier},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    box->clear();
    // Under any of the modifier sets, the x and the space are refused and the 5 and the period go
    // in, so the box ends as "5." each time.
    for (const auto &[key, text] : {std::pair{Qt::Key_X, "x"}, std::pair{Qt::Key_5, "5"},
                                    std::pair{Qt::Key_Space, " "}, std::pair{Qt::Key_Period, "."}})
      QTest::sendKeyEvent(QTest::Click, box, key, QString::fromLatin1(text), c.modifiers);
    EXPECT_EQ(box->text(), "5.");
  }

  // QLineEdit's own shortcuts still act.
  box->SetText(QStringLiteral("12"));
  // Ctrl+A selects "12", Ctrl+C copies it and Ctrl+X empties the box. Two pastes give "1212",
  // Ctrl+Z undoes the second paste to "12", and Ctrl+Shift+Z redoes it to "1212".
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box->selectedText(), "12");
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "12");
  QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(box->text(), "");
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box->text(), "1212");
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box->text(), "12");
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(box->text(), "1212");
}

// The text boxes: what the program sets shows from its first character, of
// any length. The text is wider than the box and longer than QLineEdit's
// default limit of 32,767 characters.
TEST_F(WindowTest, ATextSetByTheProgramShowsItsStartAndStaysWhole) {
  const int flashTime = QApplication::cursorFlashTime();
  // Without blinking, the cursor looks the same in both grabs, so they can be compared pixel for
  // pixel.
  QApplication::setCursorFlashTime(0);  // a steady cursor in both pictures
  const QString start = QStringLiteral("40760.8696 Japanese Yen ");
  // 24 characters plus 40,000 nines, 40,024 in all, past the 32,767 limit.
  const QString text = start + QString(40000, QLatin1Char('9'));
  struct Case {
    const char *name;
    // A pointer to a member of the form, so one list of cases can name either box.
    TTextBox *Ui::TTavolenForm::*box;
    const char *key;
    std::function<void(TTavolenForm &)> set;
  };
  const Case cases[] = {
      {"amount from the settings", &Ui::TTavolenForm::CurrencyValueEdit, "value", nullptr},
      {"result from the settings", &Ui::TTavolenForm::CurrencyResultEdit, "result", nullptr},
      {"result from a result page", &Ui::TTavolenForm::CurrencyResultEdit, "result",
       [&](TTavolenForm &form) {
         // The text sits after "250 Euro = " in a div that follows five others, and the result box
         // must end holding exactly that text.
         form.ParseResult(("<html><body><div>1</div><div>2</div><div>3</div><div>4</div><div>5</div>"
                           "<div>250 Euro = " + text + "</div></body></html>").toUtf8());
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Removed so that a file written for one case cannot set the box in the next.
    QFile::remove(SettingsFile());
    if (!c.set)
      WriteSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config><currency " +
                    QByteArray(c.key) + "=\"" + text.toUtf8() + "\"/></config>\n");
    CreateForm();
    ShowForm();
    if (c.set) c.set(*FForm);
    TTextBox *box = (*FForm).*c.box;
    ASSERT_EQ(box->text(), text);
    EXPECT_EQ(box->cursorPosition(), 0);
    // The left third of the box holding the long text is compared with the same box holding only
    // its first seven characters; both grabs match only if the box shows the text from its start.
    const QImage shown = box->grab().toImage();
    // The same box holding only the start, which fits.
    const QString whole = box->text();
    box->SetText(start.left(7));
    const QImage reference = box->grab().toImage();
    const QRect left(0, 0, box->width() / 3, box->height());
    EXPECT_EQ(shown.copy(left), reference.copy(left));
    // The whole text is put back before the form is destroyed, so the settings check sees what the
    // form writes for it.
    box->SetText(whole);
    FForm.reset();
    // The file must hold the full 40,024 characters, not a shortened text.
    EXPECT_TRUE(ReadSettings().contains(QByteArray(c.key) + "=\"" + text.toUtf8() + "\""));
  }
  QApplication::setCursorFlashTime(flashTime);
}

// The family that fontconfig gives for a name, as Qt asks it.
QString ResolvedFamily(const char *family) {
  // Parses the name, applies the configuration's and the default substitutions, and takes the best
  // match's family name; the result is empty if nothing matched. Both patterns are freed before
  // returning.
  FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  QString resolved;
  FcChar8 *name = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
    resolved = QString::fromUtf8(reinterpret_cast<const char *>(name));
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return resolved;
}

// The window against a loopback rate service whose list page writes the
// source list's options without end tags, as many real pages do.
class LoadedWindowTest : public WindowTest {
 protected:
  // The handler answers every request with the same page. The "from" options end in a line break
  // with no end tag, and the "to" options are closed.
  void SetUp() override {
    WindowTest::SetUp();
    FService.SetHandler([](const tavolen::fake::Request &) {
      std::string page = "<html><body><form><select name=\"from\">\n";
      for (const char *text : kTexts) page += std::string("<option value=\"X\">") + text + "\n";
      page += "</select>\n<select name=\"to\">\n";
      for (const char *text : kTexts)
        page += std::string("<option value=\"X\">") + text + "</option>\n";
      return tavolen::fake::Reply::Ok(page + "</select></form></body></html>");
    });
    CreateForm();
    FForm->SetRateHost(QStringLiteral("127.0.0.1:%1").arg(FService.Port()));
    ShowForm();
    // Runs the loader's timer handler directly instead of waiting for the timer, then asserts that
    // both lists are loaded.
    FForm->LoaderTimerTimer(&FForm->LoaderTimer);
    ASSERT_EQ(FForm->FromListState(), TTavolenForm::TListState::Loaded);
    ASSERT_EQ(FForm->ToListState(), TTavolenForm::TListState::Loaded);
  }

  // Opens the drop-down list and hands its view over; closes it after.
  static void WithOpenList(QComboBox *box, const std::function<void(QAbstractItemView *)> &look) {
    // The view's window must be exposed before it is handed on, or its rows would have no geometry
    // yet.
    box->showPopup();
    QAbstractItemView *view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    look(view);
    box->hidePopup();
  }

  static constexpr const char *kTexts[] = {"Euro", "Japanese Yen", "US Dollar", "Baht"};
  tavolen::fake::Service FService;
};

// Both lists come out sorted. The source list's entries keep the line break from their untagged
// options, while the shown text drops it; the target list's entries have none. The first sorted
// entry is current.
TEST_F(LoadedWindowTest, EntriesKeepTheirLineBreakButShowOneLine) {
  TCurrencyComboBox *from = FForm->CurrencyFromComboBox;
  TCurrencyComboBox *to = FForm->CurrencyToComboBox;
  const QStringList sorted = {"Baht", "Euro", "Japanese Yen", "US Dollar"};
  ASSERT_EQ(from->Count(), 4);
  for (int i = 0; i < from->Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(from->EntryText(i), sorted[i] + "\n");
    EXPECT_EQ(from->itemText(i), sorted[i]);
    EXPECT_EQ(to->EntryText(i), sorted[i]);
  }
  EXPECT_EQ(from->currentText(), "Baht");

  // Each row is as high as one of the list whose texts have no break.
  std::vector<int> heights[2];
  for (int l = 0; l < 2; ++l) {
    WithOpenList(l == 0 ? from : to, [&](QAbstractItemView *view) {
      for (int row = 0; row < view->model()->rowCount(); ++row)
        heights[l].push_back(view->visualRect(view->model()->index(row, 0)).height());
    });
  }
  ASSERT_EQ(heights[1].size(), 4u);
  EXPECT_EQ(heights[0], heights[1]);
  EXPECT_LT(heights[1][0], 2 * QFontMetrics(to->view()->font()).height());
}

// Every control in the family and pixel size that the layout gives it, in
// the built-in look and in each of the six, with every drop-down list
// opening below its box.
TEST_F(LoadedWindowTest, EveryControlHasTheLayoutsFontInEveryLook) {
  // Compared with what fontconfig resolves, since either family may be replaced by another on the
  // machine running the test.
  const QString tahoma = ResolvedFamily("Tahoma");
  const QString menlo = ResolvedFamily("Menlo");
  ASSERT_FALSE(tahoma.isEmpty());
  ASSERT_FALSE(menlo.isEmpty());
  TTavolenForm &f = *FForm;
  TPopupBox *popup = f.StylePopupBox->PopupBox();
  struct Control {
    const char *name;
    QWidget *widget;
    const QString &family;
    int pixels;
  };
  const std::vector<Control> controls = {
      {"window", &f, menlo, 13},
      {"style label", f.StylePopupBox->TextLabel(), tahoma, 11},
      {"style popup", popup, tahoma, 11},
      {"amount box", f.CurrencyValueEdit, tahoma, 24},
      {"source list", f.CurrencyFromComboBox, tahoma, 11},
      {"target list", f.CurrencyToComboBox, tahoma, 11},
      {"result box", f.CurrencyResultEdit, tahoma, 24},
      {"Convert", f.ConvertButton, tahoma, 11},
      {"Label1", f.Label1, tahoma, 11},
      {"Label2", f.Label2, tahoma, 11},
      {"Label3", f.Label3, tahoma, 11},
      {"Label4", f.Label4, tahoma, 11},
      {"Label5", f.Label5, tahoma, 11},
      {"Label6", f.Label6, tahoma, 11},
      {"panel text", f.Text1, tahoma, 20},
  };
  QComboBox *const boxes[] = {f.CurrencyFromComboBox, f.CurrencyToComboBox, popup};
  // Look -1 means no style resource and so an empty style sheet; every other index applies that
  // look, which must set a style sheet.
  for (int look = -1; look < tavolen::kStyleCount; ++look) {
    SCOPED_TRACE(look < 0 ? std::string("built-in") : f.StylePopupBox->PopupBox()->itemText(look).toStdString());
    if (look < 0)
      f.ControlsSceneStyle.SetStyle(nullptr);
    else
      f.ApplyStyle(look);
    ASSERT_EQ(f.ControlsScene->styleSheet().isEmpty(), look < 0);
    for (const Control &c : controls) {
      SCOPED_TRACE(c.name);
      // Polishing applies the style sheet's fonts before fontInfo reads what is actually used.
      c.widget->ensurePolished();
      const QFontInfo info = c.widget->fontInfo();
      EXPECT_EQ(info.family(), c.family);
      EXPECT_EQ(info.pixelSize(), c.pixels);
    }
    // Weights are the look's to choose, but for the panel's.
    EXPECT_TRUE(f.Text1->fontInfo().bold());
    for (QComboBox *box : boxes) {
      SCOPED_TRACE(box->objectName().toStdString());
      QStyleOptionComboBox option;
      option.initFrom(box);
      // A hint of 0 means the style shows the list as a drop-down rather than as a menu placed
      // over the current item.
      EXPECT_EQ(box->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, box), 0);
      WithOpenList(box, [&](QAbstractItemView *view) {
        const QFontInfo info = view->fontInfo();
        EXPECT_EQ(info.family(), tahoma);
        EXPECT_EQ(info.pixelSize(), 11);
        // The list's window must start at or below the box's bottom edge in screen coordinates,
        // with one pixel of slack.
        EXPECT_GE(view->window()->geometry().top(), box->mapToGlobal(QPoint(0, box->height())).y() - 1);
      });
    }
  }
}

TEST_F(WindowTest, BusyIndicatorHasTwoStates) {
  CreateForm();
  ShowForm();
  FForm->HideBusy();
  EXPECT_FALSE(FForm->AniIndicator1->isVisible());
  // A second ShowBusy while already busy must still leave the indicator shown with its timer
  // running.
  FForm->ShowBusy();
  FForm->ShowBusy();
  EXPECT_TRUE(FForm->AniIndicator1->isVisible());
  EXPECT_TRUE(FForm->AniIndicator1->TimerActive());
  // Hiding stops both the animation and its timer, not only the display.
  FForm->HideBusy();
  EXPECT_FALSE(FForm->AniIndicator1->isVisible());
  EXPECT_FALSE(FForm->AniIndicator1->Animating());
  EXPECT_FALSE(FForm->AniIndicator1->TimerActive());
}

TEST_F(WindowTest, LinkLabelsOpenTheirAddresses) {
  CreateForm();
  ShowForm();
  HideOverlay();
  ClickAt(FForm->Label5);
  ClickAt(FForm->Label6);
  // The addresses appear in click order: the maker's first, then the toolkit's.
  EXPECT_EQ(FOpened, QStringList({tavolen::kMakerUrl, tavolen::kToolkitUrl}));
  for (const QString &url : FOpened) EXPECT_TRUE(url.startsWith("http://") && url.contains("/?ref="));
}

TEST_F(WindowTest, StoredStyleIsRestoredAndWrittenBack) {
  struct Case {
    const char *stored;  // nullptr: no such attribute
    int index;
    const char *text;
    TStyleResource TTavolenForm::*look;
    const char *written;
  };
  // A missing attribute behaves as "5". A negative index is kept as -1 and a too-large one is kept
  // as it stands; both leave the popup's text empty, fall back to the Vista look and are written
  // back unchanged.
  const Case cases[] = {
      {"5", 5, "Vista", &TTavolenForm::VistaStyle, "5"},
      {nullptr, 5, "Vista", &TTavolenForm::VistaStyle, "5"},
      {"2", 2, "Default", &TTavolenForm::DefaultStyle, "2"},
      {"-4", -1, "", &TTavolenForm::VistaStyle, "-1"},
      {"9", 9, "", &TTavolenForm::VistaStyle, "9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "absent");
    // An empty array leaves the style attribute out of the settings file altogether.
    const QByteArray style = c.stored ? QByteArray(" style=\"") + c.stored + "\"" : QByteArray();
    WriteSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config><window left=\"10\"" + style +
                  "/></config>\n");
    CreateForm();
    auto *popup = FForm->StylePopupBox->findChild<TPopupBox *>("PopupBox");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(FForm->StylePopupBox->ItemIndex(), c.index);
    EXPECT_EQ(popup->Text(), c.text);
    // Compares addresses to check which of the form's style resources the scene uses.
    EXPECT_EQ(FForm->ControlsSceneStyle.Style(), &(FForm.get()->*c.look));
    FForm.reset();
    EXPECT_TRUE(ReadSettings().contains(QByteArray("style=\"") + c.written + "\"")) << ReadSettings().constData();
  }
  // No case, the out-of-range ones included, may lead the form to make a report.
  EXPECT_TRUE(FReports.empty());
}

}  // namespace
