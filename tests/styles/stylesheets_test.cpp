// The six shipped looks: each parses, reaches every kind of control in the
// window, keeps every text legible and leaves the overlay, its panel and the
// busy indicator as they are.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "legibility.h"
#include "mirrorwindow.h"
#include "platform/styles/styleresource.h"
#include "platform/styles/stylescene.h"

namespace {

// The looks lie over the program's own style, as in the program.
class TBuiltInStyleEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // Set up once before any test, so the plain window and every look are measured over the same
    // built-in style.
    tavolen::UseBuiltInStyle(*qobject_cast<QApplication *>(QCoreApplication::instance()));
  }
};
// The pointer exists only to register the environment during static initialisation. Google Test
// takes ownership of it.
[[maybe_unused]] testing::Environment *const gBuiltInStyle =
    testing::AddGlobalTestEnvironment(new TBuiltInStyleEnvironment);

// The stems in the order of the window's style list. They also name the parameterised instances.
const char *const kStyleNames[] = {"air", "blend", "default", "extreme", "modern", "vista"};

QString SourceSheet(const char *name) {
  // The macro must be a string literal, since it is joined to the rest of the path at compile
  // time. BuiltSheet does the same for the copies beside the built program.
  return QStringLiteral(TAVOLEN_STYLES_SOURCE "/%1.orcastyle").arg(QLatin1String(name));
}

QString BuiltSheet(const char *name) {
  return QStringLiteral(TAVOLEN_STYLES_BUILT "/%1.orcastyle").arg(QLatin1String(name));
}

QByteArray FileBytes(const QString &path) {
  QFile file(path);
  // A missing or unreadable file gives empty bytes, which the copy test rejects for the source.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The selectors of a sheet's rules, white space made single.
QSet<QString> Selectors(QString sheet) {
  // Comments are removed first. The match is non-greedy so that two comments do not swallow the
  // rules between them.
  sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                  QRegularExpression::DotMatchesEverythingOption));
  QSet<QString> selectors;
  qsizetype start = 0;
  for (;;) {
    const qsizetype open = sheet.indexOf(QLatin1Char('{'), start);
    if (open < 0) break;
    // The text from the end of the previous rule to the next '{' is the selector list. For
    // example, 'QLabel#Label5,\n  QLabel#Label6 {' adds 'QLabel#Label5' and 'QLabel#Label6'.
    for (const QString &selector : sheet.mid(start, open - start).split(QLatin1Char(',')))
      selectors.insert(selector.simplified());
    const qsizetype close = sheet.indexOf(QLatin1Char('}'), open);
    if (close < 0) break;
    // Nested braces are not followed: the scan resumes after the first '}'.
    start = close + 1;
  }
  return selectors;
}

// A window of the converter's controls, shown and active, in one look.
class TStyledWindow {
 public:
  // The scene targets the mirror's ControlsScene, so the look reaches every control beneath it, as
  // in the converter window.
  explicit TStyledWindow(TStyleResource *style) : FScene(Window.ControlsScene.get()) {
    // A steady text cursor, so that two pictures differ in the text alone.
    QApplication::setCursorFlashTime(0);
    FScene.SetStyle(style);
    Window.ControlsScene->show();
    Window.ControlsScene->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.ControlsScene.get()));
    // A resting place for the focus that no case looks at.
    Window.CurrencyToComboBox->setFocus();
  }

  QImage Picture(QWidget *part) {
    // Pending repaints, such as those after a hover or focus change, are processed first so they
    // are in the picture.
    QApplication::processEvents();
    QWidget *scene = Window.ControlsScene.get();
    const QRect area(part->mapTo(scene, QPoint(0, 0)), part->size());
    // The part is cut out of the whole scene, so it is pictured together with what its parents
    // paint behind it.
    return scene->grab().toImage().copy(area);
  }

  // Declared before FScene, whose initialiser reads Window.ControlsScene.
  TMirrorWindow Window;

 private:
  TStyleScene FScene;
};

void Hover(QWidget *widget) {
  // Setting the flag directly gives the :hover state without moving the real pointer.
  widget->setAttribute(Qt::WA_UnderMouse, true);
  widget->update();
}

struct TTextCase {
  const char *name;
  // The least contrast the text must reach against what lies behind it.
  double minimum;
  // Brings the window into the case's state and names the control to look at.
  std::function<QWidget *(TMirrorWindow &)> prepare;
  // Takes the control's text away, nothing else.
  std::function<void(TMirrorWindow &)> blank;
};

constexpr double kText = 4.5;
// Disabled controls need to be read, not to stand out.
constexpr double kDisabledText = 3.0;

const std::vector<TTextCase> &TextCases() {
  using W = TMirrorWindow;
  static const std::vector<TTextCase> cases = {
      {"caption label", kText, [](W &w) { return w.Label1; },
       [](W &w) { w.Label1->setText(QString()); }},
      {"link label", kText, [](W &w) { return w.Label5; },
       [](W &w) { w.Label5->setText(QString()); }},
      {"link label under the pointer", kText,
       [](W &w) {
         Hover(w.Label6);
         return w.Label6;
       },
       [](W &w) { w.Label6->setText(QString()); }},
      {"style popup label", kText, [](W &w) { return w.StylePopupBox->TextLabel(); },
       [](W &w) { w.StylePopupBox->TextLabel()->setText(QString()); }},
      {"style popup", kText, [](W &w) { return w.StylePopupBox->PopupBox(); },
       [](W &w) { w.StylePopupBox->PopupBox()->setItemText(5, QStringLiteral(" ")); }},
      {"style popup under the pointer", kText,
       [](W &w) {
         Hover(w.StylePopupBox->PopupBox());
         return w.StylePopupBox->PopupBox();
       },
       [](W &w) { w.StylePopupBox->PopupBox()->setItemText(5, QStringLiteral(" ")); }},
      {"style popup with focus", kText,
       [](W &w) {
         w.StylePopupBox->PopupBox()->setFocus();
         return w.StylePopupBox->PopupBox();
       },
       [](W &w) { w.StylePopupBox->PopupBox()->setItemText(5, QStringLiteral(" ")); }},
      {"button", kText, [](W &w) { return w.ConvertButton; },
       [](W &w) { w.ConvertButton->setText(QString()); }},
      {"button under the pointer", kText,
       [](W &w) {
         Hover(w.ConvertButton);
         return w.ConvertButton;
       },
       [](W &w) { w.ConvertButton->setText(QString()); }},
      {"button pressed", kText,
       [](W &w) {
         w.ConvertButton->setDown(true);
         return w.ConvertButton;
       },
       [](W &w) { w.ConvertButton->setText(QString()); }},
      {"button with focus", kText,
       [](W &w) {
         w.ConvertButton->setFocus();
         return w.ConvertButton;
       },
       [](W &w) { w.ConvertButton->setText(QString()); }},
      {"button disabled", kDisabledText,
       [](W &w) {
         w.ConvertButton->setEnabled(false);
         return w.ConvertButton;
       },
       [](W &w) { w.ConvertButton->setText(QString()); }},
      {"amount box", kText, [](W &w) { return w.CurrencyValueEdit; },
       [](W &w) { w.CurrencyValueEdit->setText(QString()); }},
      {"amount box with focus", kText,
       [](W &w) {
         w.CurrencyValueEdit->setFocus();
         // Where the cursor of the empty box stands as well.
         w.CurrencyValueEdit->setCursorPosition(0);
         return w.CurrencyValueEdit;
       },
       [](W &w) { w.CurrencyValueEdit->setText(QString()); }},
      {"read-only result box", kText, [](W &w) { return w.CurrencyResultEdit; },
       [](W &w) { w.CurrencyResultEdit->setText(QString()); }},
      {"text box disabled", kDisabledText,
       [](W &w) {
         w.CurrencyValueEdit->setEnabled(false);
         return w.CurrencyValueEdit;
       },
       [](W &w) { w.CurrencyValueEdit->setText(QString()); }},
      {"list", kText, [](W &w) { return w.CurrencyFromComboBox; },
       [](W &w) { w.CurrencyFromComboBox->SetItemIndex(-1); }},
      {"list under the pointer", kText,
       [](W &w) {
         Hover(w.CurrencyFromComboBox);
         return w.CurrencyFromComboBox;
       },
       [](W &w) { w.CurrencyFromComboBox->SetItemIndex(-1); }},
      {"list with focus", kText,
       [](W &w) {
         w.CurrencyFromComboBox->setFocus();
         return w.CurrencyFromComboBox;
       },
       [](W &w) { w.CurrencyFromComboBox->SetItemIndex(-1); }},
      {"list disabled while loading", kDisabledText,
       [](W &w) {
         w.ShowLoading();
         w.Rectangle1->hide();
         w.Rectangle2->hide();
         // Hiding the two rectangles keeps them out of the picture, so only the disabled list's
         // own painting is compared.
         return w.CurrencyFromComboBox;
       },
       [](W &w) { w.CurrencyFromComboBox->SetItemIndex(-1); }},
  };
  return cases;
}

// The open drop-down list of a box, with the places of its rows.
struct TListPicture {
  QImage image;
  std::vector<QRect> rows;
};

TListPicture DropDown(QComboBox *box) {
  box->showPopup();
  QApplication::processEvents();
  QAbstractItemView *view = box->view();
  QWidget *popup = view->window();
  TListPicture picture;
  for (int row = 0; row < box->count(); ++row) {
    QRect rect = view->visualRect(box->model()->index(row, 0));
    // Rows scrolled out of sight are skipped. The rest are clipped to the viewport and moved into
    // the popup window's coordinates, so they index the grabbed picture directly.
    rect = rect.intersected(view->viewport()->rect());
    if (rect.isEmpty()) continue;
    rect.moveTopLeft(view->viewport()->mapTo(popup, rect.topLeft()));
    picture.rows.push_back(rect);
  }
  picture.image = popup->grab().toImage();
  // Closing again lets the next call open the list afresh after the entries change.
  box->hidePopup();
  QApplication::processEvents();
  return picture;
}

void BlankCurrencies(TCurrencyComboBox *list) {
  const int count = list->Count();
  const int index = list->ItemIndex();
  list->Clear();
  // As many one-space entries, then the same position, so the rows keep their places while their
  // text goes.
  for (int i = 0; i < count; ++i) list->AddEntry(QStringLiteral(" "), nullptr);
  list->SetItemIndex(index);
}

void BlankItems(QComboBox *box) {
  for (int i = 0; i < box->count(); ++i) box->setItemText(i, QStringLiteral(" "));
}

void ExpectLegible(const char *what, const QImage &withText, const QImage &withoutText,
                   double minimum) {
  SCOPED_TRACE(what);
  ASSERT_EQ(withText.size(), withoutText.size());
  const legibility::TTextMeasure measure = legibility::MeasureText(withText, withoutText);
  // Too few changed pixels: the text was not drawn at all, or drawn in its
  // background's colour.
  EXPECT_GE(measure.pixels, 12) << what << ": no text to be seen";
  EXPECT_GE(measure.contrast, minimum) << what;
}

// The places of the changed pixels between two pictures.
QRect ChangedArea(const QImage &a, const QImage &b) {
  const QImage p = a.convertToFormat(QImage::Format_RGB32);
  const QImage q = b.convertToFormat(QImage::Format_RGB32);
  QRect area;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.pixel(x, y) != q.pixel(x, y)) area |= QRect(x, y, 1, 1);
  return area;
}

// What a control paints itself, with its children, on nothing.
QImage OwnPainting(QWidget *widget) {
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Rendered on a transparent image rather than cut from the window, so the parent's background,
  // which a look may change, plays no part.
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The colours a brush paints with: its own, or its gradient's stops.
std::vector<QRgb> BrushColours(const QBrush &brush) {
  std::vector<QRgb> colours;
  if (const QGradient *gradient = brush.gradient()) {
    // A gradient counts by each of its stops, so every colour the brush can paint is checked.
    for (const QGradientStop &stop : gradient->stops()) colours.push_back(stop.second.rgb());
  } else {
    colours.push_back(brush.color().rgb());
  }
  return colours;
}

double DifferingShare(const QImage &a, const QImage &b) {
  const QImage p = a.convertToFormat(QImage::Format_RGB32);
  const QImage q = b.convertToFormat(QImage::Format_RGB32);
  qint64 differing = 0;
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      const QRgb c = p.pixel(x, y);
      const QRgb d = q.pixel(x, y);
      // A pixel differs when its red, green and blue distances add up to more than 24. For
      // example, (10,10,10) against (20,20,20) sums to 30 and counts.
      if (std::abs(qRed(c) - qRed(d)) + std::abs(qGreen(c) - qGreen(d)) +
              std::abs(qBlue(c) - qBlue(d)) >
          24)
        ++differing;
    }
  }
  // The share of differing pixels, from 0 to 1, over the first picture's size.
  return static_cast<double>(differing) / (static_cast<double>(p.width()) * p.height());
}

class ShippedStyle : public testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    Style.SetFileName(SourceSheet(GetParam()));
    // A sheet from the source tree that gives no look ends the test before any picture is taken.
    ASSERT_FALSE(Style.IsEmpty()) << "the sheet gives no look";
  }

  TStyleResource Style;
};

TEST_P(ShippedStyle, IsCopiedBesideTheBuiltProgram) {
  const QByteArray source = FileBytes(SourceSheet(GetParam()));
  ASSERT_FALSE(source.isEmpty());
  EXPECT_EQ(FileBytes(BuiltSheet(GetParam())), source);
}

TEST_P(ShippedStyle, HasRulesForEveryKindOfControl) {
  // Selectors are compared with white space made single, so 'QComboBox  QAbstractItemView' in a
  // sheet still matches.
  const QSet<QString> selectors = Selectors(Style.Sheet());
  const char *const required[] = {
      "#ControlsScene",
      "QWidget#Root1",
      "QFrame#ToolBar1",
      "QLabel",
      "QLabel#TextLabel",
      "QLabel#Label5",
      "QLabel#Label6",
      "QLabel#Label5:hover",
      "QPushButton",
      "QPushButton:hover",
      "QPushButton:pressed",
      "QPushButton:focus",
      "QPushButton:disabled",
      "QLineEdit",
      "QLineEdit:focus",
      "QLineEdit:read-only",
      "QLineEdit:disabled",
      "QComboBox",
      "QComboBox:hover",
      "QComboBox:focus",
      "QComboBox:disabled",
      "QComboBox::drop-down",
      "QComboBox::down-arrow",
      "QComboBox::down-arrow:disabled",
      "QComboBox QAbstractItemView",
      "QComboBox QAbstractItemView QScrollBar:vertical",
      "QComboBox QAbstractItemView QScrollBar::handle:vertical",
      "TPopupBox#PopupBox",
      "QMenu",
      "QMenu::item:selected",
      "QLabel#Text1",
  };
  for (const char *selector : required)
    EXPECT_TRUE(selectors.contains(QLatin1String(selector))) << "no rule for " << selector;
}

TEST_P(ShippedStyle, FindsEveryImageItNames) {
  const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
  int images = 0;
  for (const QRegularExpressionMatch &match : url.globalMatch(Style.Sheet())) {
    const QString path = match.captured(1).trimmed();
    SCOPED_TRACE(path.toStdString());
    // Each url() path is loaded as written and must give an image, and at least one url() must
    // appear.
    EXPECT_FALSE(QImage(path).isNull());
    ++images;
  }
  EXPECT_GT(images, 0);
}

TEST_P(ShippedStyle, KeepsEveryTextLegible) {
  for (const TTextCase &c : TextCases()) {
    // A new window for each case, so states such as disabled, down or hovered never carry over.
    TStyledWindow styled(&Style);
    QWidget *part = c.prepare(styled.Window);
    const QImage withText = styled.Picture(part);
    c.blank(styled.Window);
    // The same part is pictured before and after its text is taken away, so the difference is the
    // text alone.
    ExpectLegible(c.name, withText, styled.Picture(part), c.minimum);
  }
}

TEST_P(ShippedStyle, KeepsTheDropDownListsLegible) {
  {
    TStyledWindow styled(&Style);
    TCurrencyComboBox *list = styled.Window.CurrencyFromComboBox;
    // Position 2 makes row 2 the chosen entry and row 3 a plain one, so at least four rows must
    // show.
    list->SetItemIndex(2);
    const TListPicture withText = DropDown(list);
    BlankCurrencies(list);
    const TListPicture without = DropDown(list);
    ASSERT_GE(withText.rows.size(), 4u);
    // Equal row places let the two crops cover the same pixels.
    ASSERT_EQ(withText.rows, without.rows);
    ExpectLegible("currency list, chosen entry", withText.image.copy(withText.rows[2]),
                  without.image.copy(without.rows[2]), kText);
    ExpectLegible("currency list, other entry", withText.image.copy(withText.rows[3]),
                  without.image.copy(without.rows[3]), kText);
  }
  {
    TStyledWindow styled(&Style);
    TPopupBox *popup = styled.Window.StylePopupBox->PopupBox();
    const TListPicture withText = DropDown(popup);
    BlankItems(popup);
    const TListPicture without = DropDown(popup);
    ASSERT_EQ(withText.rows.size(), 6u);
    ASSERT_EQ(withText.rows, without.rows);
    // Row 5 is Vista, chosen by the window, and row 0 is a plain entry.
    ExpectLegible("style list, chosen entry", withText.image.copy(withText.rows[5]),
                  without.image.copy(without.rows[5]), kText);
    ExpectLegible("style list, other entry", withText.image.copy(withText.rows[0]),
                  without.image.copy(without.rows[0]), kText);
  }
}

TEST_P(ShippedStyle, KeepsTheTextBoxMenuLegible) {
  TStyledWindow styled(&Style);
  // Parented to the amount box, so the sheet reaches the menu as it would reach that box's menu.
  QMenu menu(styled.Window.CurrencyValueEdit);
  QAction *undo = menu.addAction(QStringLiteral("Undo"));
  QAction *copy = menu.addAction(QStringLiteral("Copy"));
  menu.ensurePolished();
  menu.adjustSize();
  // Copy is highlighted as if under the pointer, and Undo stays plain.
  menu.setActiveAction(copy);
  const QImage withText = menu.grab().toImage();
  undo->setText(QStringLiteral(" "));
  copy->setText(QStringLiteral(" "));
  const QImage without = menu.grab().toImage();
  const QRect undoArea = menu.actionGeometry(undo);
  const QRect copyArea = menu.actionGeometry(copy);
  ExpectLegible("menu entry", withText.copy(undoArea), without.copy(undoArea), kText);
  ExpectLegible("menu entry under the pointer", withText.copy(copyArea), without.copy(copyArea),
                kText);
}

TEST_P(ShippedStyle, KeepsSelectedTextLegible) {
  TStyledWindow styled(&Style);
  for (QWidget *part : std::initializer_list<QWidget *>{
           styled.Window.CurrencyValueEdit, styled.Window.CurrencyResultEdit,
           styled.Window.CurrencyFromComboBox->view()}) {
    SCOPED_TRACE(part->objectName().toStdString());
    part->ensurePolished();
    const QPalette &palette = part->palette();
    // Palette roles are checked here, not pictures: every pair of highlighted-text and highlight
    // colour, gradient stops included, must reach kText.
    for (QRgb text : BrushColours(palette.brush(QPalette::HighlightedText)))
      for (QRgb back : BrushColours(palette.brush(QPalette::Highlight)))
        EXPECT_GE(legibility::Contrast(text, back), kText);
  }
}

TEST_P(ShippedStyle, LeavesTheOverlayPanelAndBusyIndicatorAlone) {
  // The window with no look is the reference: under the look, the overlay parts must paint, size
  // and place the same.
  TStyledWindow plain(nullptr);
  TStyledWindow styled(&Style);
  for (TStyledWindow *w : {&plain, &styled}) {
    w->Window.ShowLoading();
    // Stopping the animation keeps the two windows from being pictured at different frames.
    w->Window.AniIndicator1->SetAnimating(false);
    QApplication::processEvents();
  }
  const auto parts = [](TMirrorWindow &w) {
    return std::vector<QWidget *>{w.Rectangle1, w.Rectangle2, w.Text1, w.AniIndicator1};
  };
  const std::vector<QWidget *> plainParts = parts(plain.Window);
  const std::vector<QWidget *> styledParts = parts(styled.Window);
  for (std::size_t i = 0; i < plainParts.size(); ++i) {
    SCOPED_TRACE(plainParts[i]->objectName().toStdString());
    EXPECT_EQ(OwnPainting(styledParts[i]), OwnPainting(plainParts[i]));
    EXPECT_EQ(styledParts[i]->font(), plainParts[i]->font());
    EXPECT_EQ(styledParts[i]->geometry(), plainParts[i]->geometry());
  }
}

TEST_P(ShippedStyle, CentresTheStylePopupsText) {
  TStyledWindow styled(&Style);
  TPopupBox *popup = styled.Window.StylePopupBox->PopupBox();
  const QImage withText = popup->grab().toImage();
  popup->setItemText(5, QStringLiteral(" "));
  // The changed area is where the chosen entry's text was drawn.
  const QRect text = ChangedArea(withText, popup->grab().toImage());
  ASSERT_FALSE(text.isEmpty());
  QStyleOptionComboBox option;
  option.initFrom(popup);
  option.subControls = QStyle::SC_All;
  const QRect field = popup->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, popup);
  // Its centre must lie within 3 pixels of the centre of the edit field reported by the current
  // style.
  EXPECT_NEAR(text.center().x(), field.center().x(), 3)
      << "text at " << text.left() << ".." << text.right() << ", field at " << field.left() << ".."
      << field.right();
}

INSTANTIATE_TEST_SUITE_P(Styles, ShippedStyle, testing::ValuesIn(kStyleNames),
                         [](const testing::TestParamInfo<const char *> &info) {
                           // Instances are named by stem, such as
                           // Styles/ShippedStyle.KeepsEveryTextLegible/air.
                           return std::string(info.param);
                         });

TEST(ShippedStyles, AreSixDistinctLooks) {
  std::map<std::string, QImage> pictures;
  {
    TStyledWindow plain(nullptr);
    // The built-in look joins the six, so each look must also differ from it.
    pictures["built-in"] = plain.Picture(plain.Window.ControlsScene.get());
  }
  std::vector<std::unique_ptr<TStyleResource>> styles;
  for (const char *name : kStyleNames) {
    styles.push_back(std::make_unique<TStyleResource>());
    styles.back()->SetFileName(SourceSheet(name));
    TStyledWindow styled(styles.back().get());
    pictures[name] = styled.Picture(styled.Window.ControlsScene.get());
  }
  for (auto a = pictures.begin(); a != pictures.end(); ++a) {
    for (auto b = std::next(a); b != pictures.end(); ++b) {
      SCOPED_TRACE(a->first + " and " + b->first);
      // Every pair of the seven pictures, 21 in all, must differ in more than a fifth of the
      // pixels.
      EXPECT_GT(DifferingShare(a->second, b->second), 0.2);
    }
  }
}

TEST(BuiltInLook, CentresTheStylePopupsText) {
  TStyledWindow plain(nullptr);
  TPopupBox *popup = plain.Window.StylePopupBox->PopupBox();
  const QImage withText = popup->grab().toImage();
  popup->setItemText(5, QStringLiteral(" "));
  const QRect text = ChangedArea(withText, popup->grab().toImage());
  ASSERT_FALSE(text.isEmpty());
  const int middle = text.center().x();
  // A left-aligned text would start a few pixels from the left edge.
  EXPECT_GT(text.left(), 20);
  // The text's middle must be within 8 pixels of half the width less 20. For a 102-wide box that
  // is (102 - 20) / 2 = 41.
  EXPECT_NEAR(middle, (popup->width() - 20) / 2, 8);
}

}  // namespace
