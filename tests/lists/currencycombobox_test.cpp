/*
 * Tests TCurrencyComboBox, a combo box that keeps its own entries (a text plus a node pointer)
 * apart from the rows its Qt model shows. The fixture adds entries with distinct node pointers, so
 * each entry's node reveals the order it was added in. The tests check that the stored position
 * (ItemIndex) is a plain number that survives Clear, sorting and out-of-range values, that sorting
 * ignores case, that shown text is flattened to one line, and that a TFillBatch defers model
 * notices. A second fixture opens the real popup in a shown window to check its placement, its
 * visible rows and its animation switch. A last test pins CollationOrder to a stable sort through
 * QCollator.
 */
#include "platform/lists/currencycombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/styles/stylescene.h"

namespace {

// Stand-ins for page nodes: the list keeps the pointers and never reads them.
char gNodes[16];
// Each k gives a distinct address inside gNodes, so k must stay below 16; the tests only compare
// these pointers.
const TDOMNode *Node(int k) { return reinterpret_cast<const TDOMNode *>(&gNodes[k]); }

class CurrencyComboBoxTest : public ::testing::Test {
 protected:
  // Node numbers follow FNext, which Clear does not reset, so the n-th entry added since the
  // fixture began always gets Node(n).
  void Add(std::initializer_list<const char16_t *> texts) {
    for (const char16_t *text : texts) FList.AddEntry(QString::fromUtf16(text), Node(FNext++));
  }

  // Reads the stored texts through EntryText rather than the model's itemText, so line breaks kept
  // in a text stay visible here.
  QStringList Texts() const {
    QStringList texts;
    for (int i = 0; i < FList.Count(); ++i) texts << FList.EntryText(i);
    return texts;
  }

  // The loading state as the window prepares it.
  void PrepareLoading() {
    // Sorting is switched off first so the loading entry sits at row 0, where position 0 shows it;
    // its node is null.
    FList.SetSorted(false);
    FList.Clear();
    FList.AddEntry(QStringLiteral("Loading..."), nullptr);
    FList.SetItemIndex(0);
  }

  TCurrencyComboBox FList;
  int FNext = 0;
};

TEST_F(CurrencyComboBoxTest, PositionOutsideTheEntriesIsStoredAndShowsNothing) {
  Add({u"a", u"b", u"c", u"d", u"e"});
  struct Case {
    int position;
    int shown;
  };
  // With five entries, ItemIndex returns any stored value, but currentIndex is -1 for every
  // position outside 0..4, such as 5 and 500 above the range and -2 and -1 below it; currentText
  // is then empty.
  const Case cases[] = {{3, 3}, {500, -1}, {-2, -1}, {5, -1}, {4, 4}, {-1, -1}, {0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.position);
    FList.SetItemIndex(c.position);
    EXPECT_EQ(FList.ItemIndex(), c.position);
    EXPECT_EQ(FList.currentIndex(), c.shown);
    EXPECT_EQ(FList.currentText(), c.shown < 0 ? QString() : FList.EntryText(c.shown));
  }
}

TEST_F(CurrencyComboBoxTest, ClearKeepsThePosition) {
  Add({u"x", u"y", u"z"});
  FList.SetItemIndex(0);
  // Clear removes the entries but not the stored position, so position 0 shows the next entry
  // added as soon as it exists.
  FList.Clear();
  EXPECT_EQ(FList.Count(), 0);
  EXPECT_EQ(FList.ItemIndex(), 0);
  EXPECT_EQ(FList.currentIndex(), -1);
  Add({u"first"});
  EXPECT_EQ(FList.ItemIndex(), 0);
  EXPECT_EQ(FList.currentText(), "first");

  // Position 2 stays unshown while only p and q exist, and is shown as soon as the third entry, r,
  // arrives.
  FList.SetItemIndex(2);
  FList.Clear();
  Add({u"p", u"q"});
  EXPECT_EQ(FList.currentIndex(), -1);
  Add({u"r"});
  EXPECT_EQ(FList.ItemIndex(), 2);
  EXPECT_EQ(FList.currentText(), "r");
}

TEST_F(CurrencyComboBoxTest, LoadingEntryThenFillingThenSortedAtTheSavedPosition) {
  PrepareLoading();
  EXPECT_EQ(FList.Count(), 1);
  EXPECT_EQ(FList.currentText(), "Loading...");
  EXPECT_EQ(FList.EntryNode(0), nullptr);

  FList.Clear();
  Add({u"Zloty"});
  EXPECT_EQ(FList.currentText(), "Zloty");  // the first entry added is shown while filling
  // Euro gets Node(1) and Baht Node(2), after Zloty's Node(0), which gives the node checks below
  // their expected values.
  Add({u"Euro", u"Baht"});
  EXPECT_EQ(FList.currentText(), "Zloty");
  FList.SetSorted(true);
  // After the sort, position 1 picks whichever entry is now at row 1, here Euro; the position is a
  // row number, not a remembered entry.
  FList.SetItemIndex(1);
  EXPECT_EQ(Texts(), QStringList({"Baht", "Euro", "Zloty"}));
  EXPECT_EQ(FList.currentText(), "Euro");
  // Each entry keeps its own node through the sort.
  EXPECT_EQ(FList.EntryNode(0), Node(2));
  EXPECT_EQ(FList.EntryNode(1), Node(1));
  EXPECT_EQ(FList.EntryNode(2), Node(0));
}

TEST_F(CurrencyComboBoxTest, EntryNodeOutsideTheEntriesIsNull) {
  Add({u"a"});
  EXPECT_EQ(FList.EntryNode(0), Node(0));
  EXPECT_EQ(FList.EntryNode(1), nullptr);
  EXPECT_EQ(FList.EntryNode(-1), nullptr);
  EXPECT_EQ(FList.EntryNode(500), nullptr);
}

TEST_F(CurrencyComboBoxTest, SortIgnoresCaseAndKeepsEqualTextsAsSeparateEntries) {
  Add({u"dollar", u"Euro", u"baht", u"Yen", u"EURO", u"euro"});
  FList.SetSorted(true);
  const QStringList texts = Texts();
  ASSERT_EQ(texts.size(), 6);
  EXPECT_EQ(texts[0], "baht");
  EXPECT_EQ(texts[1], "dollar");
  // The three spellings of euro compare equal: any order among them.
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(texts[i].compare(u"euro", Qt::CaseInsensitive), 0);
  EXPECT_EQ(texts[5], "Yen");
  // Each entry must carry the node it was added with. indexOf is exact and case-sensitive, so
  // Euro, EURO and euro map to nodes 1, 4 and 5 whatever their order after the sort.
  for (int i = 0; i < 6; ++i) {
    const int added =
        QStringList({"dollar", "Euro", "baht", "Yen", "EURO", "euro"}).indexOf(texts[i]);
    EXPECT_EQ(FList.EntryNode(i), Node(added)) << texts[i].toStdString();
  }
}

TEST_F(CurrencyComboBoxTest, EntriesAddedWhileSortedStayOrdered) {
  Add({u"m"});
  FList.SetSorted(true);
  // With sorting on, each added entry goes straight to its sorted place, ignoring case, so N and Z
  // land after m.
  Add({u"b", u"Z", u"a", u"N", u"c"});
  EXPECT_EQ(Texts(), QStringList({"a", "b", "c", "m", "N", "Z"}));
  // Equal texts go after those already there.
  Add({u"B"});
  // b and B compare equal, so B, added later, follows b at rows 1 and 2.
  EXPECT_EQ(Texts().mid(1, 2), QStringList({"b", "B"}));

  FList.SetSorted(false);
  // With sorting off, an added entry goes to the end, so 0 lands last even though it would sort
  // first.
  Add({u"0"});
  EXPECT_EQ(Texts().last(), "0");
}

TEST_F(CurrencyComboBoxTest, PositionIsANumberThroughASort) {
  Add({u"c", u"b", u"a"});
  FList.SetItemIndex(0);
  EXPECT_EQ(FList.currentText(), "c");
  // Sorting keeps position 0, which now shows a instead of c.
  FList.SetSorted(true);
  EXPECT_EQ(FList.ItemIndex(), 0);
  EXPECT_EQ(FList.currentText(), "a");
  // Position 7 shows nothing with only four entries, and it is still stored after the next entry
  // is added.
  FList.SetItemIndex(7);
  Add({u"d"});
  EXPECT_EQ(FList.ItemIndex(), 7);
  EXPECT_EQ(FList.currentIndex(), -1);
}

TEST_F(CurrencyComboBoxTest, TheUsersPickBecomesThePosition) {
  Add({u"a", u"b", u"c"});
  // Position 500 leaves no current row; the first Down key then selects row 0, and the user's pick
  // becomes the stored position.
  FList.SetItemIndex(500);
  QTest::keyClick(&FList, Qt::Key_Down);
  EXPECT_EQ(FList.ItemIndex(), 0);
  QTest::keyClick(&FList, Qt::Key_Down);
  EXPECT_EQ(FList.ItemIndex(), 1);
  EXPECT_EQ(FList.currentText(), "b");
}

TEST_F(CurrencyComboBoxTest, ShowsEachTextOnOneLineAndKeepsItAsGiven) {
  struct Case {
    const char16_t *text;
    const char16_t *shown;
  };
  // Each CR, LF and tab becomes one blank and trailing white space, the no-break space included,
  // is cut, while leading blanks stay. So Japanese, CR LF, Yen, LF is shown as Japanese, two
  // blanks, Yen.
  const Case cases[] = {
      {u"Euro\n", u"Euro"},
      {u"Euro\r\n", u"Euro"},
      {u"Japanese\nYen", u"Japanese Yen"},
      {u"Japanese\r\nYen\n", u"Japanese  Yen"},
      {u"US\tDollar \t\n ", u"US Dollar"},
      {u"  Baht", u"  Baht"},
      {u"Krone\u00A0", u"Krone"},
      {u"\n", u""},
      {u"Zloty", u"Zloty"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    FList.Clear();
    // The position is set after Clear so that the single entry added becomes current and
    // currentText can be checked.
    FList.SetItemIndex(0);
    Add({c.text});
    EXPECT_EQ(FList.EntryText(0), QString::fromUtf16(c.text));
    EXPECT_EQ(FList.itemText(0), QString::fromUtf16(c.shown));
    EXPECT_EQ(FList.currentText(), QString::fromUtf16(c.shown));
  }
  // The sort reads the texts as given.
  FList.Clear();
  // a sorts before a followed by LF because the sort compares the stored texts, line break
  // included, not the shown ones.
  Add({u"b", u"a\n", u"a"});
  FList.SetSorted(true);
  EXPECT_EQ(Texts(), QStringList({"a", "a\n", "b"}));
}

// A fill batch: the list's own reads see every entry at once; its views hear
// of them in one notice, when the batch closes or earlier when they must.
class FillBatchTest : public CurrencyComboBoxTest {
 protected:
  void SetUp() override {
    PrepareLoading();
    FList.Clear();
    // The spy is made after the loading entry has been cleared, so it counts only the inserts made
    // by the test body.
    FInserted = std::make_unique<QSignalSpy>(FList.model(), &QAbstractItemModel::rowsInserted);
  }

  // Rows the views know of.
  int Seen() const { return FList.model()->rowCount(); }

  void AddMany(int n) {
    // The texts count down, from Currency n first to Currency 1 last; the nodes repeat every 16
    // entries to stay inside gNodes.
    for (int i = 0; i < n; ++i) FList.AddEntry(QStringLiteral("Currency %1").arg(n - i), Node(i % 16));
  }

  std::unique_ptr<QSignalSpy> FInserted;
};

TEST_F(FillBatchTest, ViewsHearOnceWhenTheBatchCloses) {
  {
    // The batch lives until the end of this block, and closing it is what delivers the held rows.
    const TCurrencyComboBox::TFillBatch batch(FList);
    AddMany(50);
    EXPECT_EQ(FList.Count(), 50);
    EXPECT_EQ(FList.EntryText(49), "Currency 1");
    EXPECT_EQ(FList.EntryNode(49), Node(49 % 16));
    // The entry at the position is shown from the moment it is added.
    EXPECT_EQ(FList.currentText(), "Currency 50");
    // Only row 0, the one at the stored position, has reached the model, in one insert notice; the
    // other 49 entries are held back.
    EXPECT_EQ(Seen(), 1);
    EXPECT_EQ(FInserted->count(), 1);
  }
  // Closing the batch delivers the 49 held rows in a single second notice.
  EXPECT_EQ(Seen(), 50);
  EXPECT_EQ(FInserted->count(), 2);
  EXPECT_EQ(FList.itemText(49), "Currency 1");
  EXPECT_EQ(FList.currentText(), "Currency 50");
}

TEST_F(FillBatchTest, ViewsCatchUpAtOnceWhenTheyMust) {
  struct Case {
    const char *name;
    std::function<void(TCurrencyComboBox &)> act;
    int seen;
  };
  // Each act needs the views current. Sorting and opening the popup deliver all 20 rows, clearing
  // drops them all, and a position beyond the rows delivered so far (12, with only row 0 seen)
  // brings them all in.
  const Case cases[] = {
      {"sorting", [](TCurrencyComboBox &l) { l.SetSorted(true); }, 20},
      {"opening", [](TCurrencyComboBox &l) { l.showPopup(); }, 20},
      {"clearing", [](TCurrencyComboBox &l) { l.Clear(); }, 0},
      {"a position further on", [](TCurrencyComboBox &l) { l.SetItemIndex(12); }, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts closed, unsorted, empty and at position 0, so adding 20 entries delivers
    // only row 0, as the ASSERT checks.
    FList.hidePopup();
    FList.SetSorted(false);
    FList.Clear();
    FList.SetItemIndex(0);
    // The batch is declared in the loop body, so it closes at the end of each case, after the
    // checks.
    const TCurrencyComboBox::TFillBatch batch(FList);
    AddMany(20);
    ASSERT_EQ(Seen(), 1);
    c.act(FList);
    EXPECT_EQ(Seen(), c.seen);
    // Count matching Seen shows that the list's own entries and the model agree after the act.
    EXPECT_EQ(FList.Count(), c.seen);
  }
  FList.hidePopup();
}

TEST_F(FillBatchTest, AnErrorInTheFillLeavesTheViewsCurrent) {
  // Position 7 is stored with no entries, so no entry added in the batch stands at it and none is
  // delivered at once.
  FList.SetItemIndex(7);
  EXPECT_THROW(
      {
        const TCurrencyComboBox::TFillBatch batch(FList);
        AddMany(5);
        throw std::runtime_error("page broke off");
      },
      std::runtime_error);
  // Unwinding from the throw closes the batch, so the five rows still reach the model.
  EXPECT_EQ(Seen(), 5);
  // Rows arriving at once must not make the combo box show one of them.
  EXPECT_EQ(FList.currentIndex(), -1);
  AddMany(3);
  // These three adds happen outside any batch and bring the count to 8, so position 7 now exists
  // and is shown.
  EXPECT_EQ(Seen(), 8);
  EXPECT_EQ(FList.currentIndex(), 7);
}

TEST_F(FillBatchTest, SortedListsTakeEachEntryInItsPlaceAtOnce) {
  // With sorting on, a batch holds nothing back: each entry goes straight to its sorted row, so
  // all three are seen.
  FList.SetSorted(true);
  const TCurrencyComboBox::TFillBatch batch(FList);
  Add({u"m", u"b", u"z"});
  EXPECT_EQ(Seen(), 3);
  EXPECT_EQ(Texts(), QStringList({"b", "m", "z"}));
}

// The drop-down list in a shown window, under the program's style, which
// lies over one that would open it as a menu centred on the current entry.
class CurrencyPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The style is installed on the application before any widget of the test is made.
    tavolen::UseBuiltInStyle(*qApp);
    FWindow = std::make_unique<QWidget>();
    FWindow->setGeometry(0, 0, 320, 400);
    FList = new TCurrencyComboBox(FWindow.get());
    FList->setGeometry(60, 100, 220, 22);
    // arg(i, 2) pads each number to two characters. Twenty entries with position 10 in the middle
    // would make a popup centred on the current entry open above the box.
    for (int i = 0; i < 20; ++i) FList->AddEntry(QStringLiteral("Currency %1").arg(i, 2), nullptr);
    FList->SetItemIndex(10);
    FWindow->show();
    // Geometry and popup placement need the window really shown, so the test stops here if it is
    // never exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
  }

  void TearDown() override {
    if (FList) FList->hidePopup();
    // AnimationOffOnlyForThisList turns the combo effect on for the whole application, so it is
    // turned off again after every test.
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
  }

  // The popup's view sits in its own top-level container, found through window().
  QWidget *Container() const { return FList->view()->window(); }

  // Detects the combo roll animation as a visible top-level widget whose class name is
  // QRollEffect.
  static bool RollEffectRunning() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qstrcmp(w->metaObject()->className(), "QRollEffect") == 0 && w->isVisible()) return true;
    return false;
  }

  std::unique_ptr<QWidget> FWindow;
  TCurrencyComboBox *FList = nullptr;
};

TEST_F(CurrencyPopupTest, OpensBelowTheBoxWithEightRows) {
  FList->showPopup();
  QWidget *container = Container();
  ASSERT_TRUE(container->isVisible());
  const QPoint boxBottom = FList->mapToGlobal(QPoint(0, FList->height() - 1));
  // In global coordinates, the container's top must be at or below the box's last pixel row, and
  // its left edge must line up with the box's left edge.
  EXPECT_GE(container->geometry().top(), boxBottom.y());
  EXPECT_EQ(container->geometry().left(), boxBottom.x());

  QAbstractItemView *view = FList->view();
  const int viewportHeight = view->viewport()->height();
  int visible = 0;
  for (int row = 0; row < FList->Count(); ++row) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    // A row counts only if its whole rectangle lies inside the viewport, so a partly shown row at
    // the bottom is not counted; exactly eight must fit.
    if (r.top() >= 0 && r.bottom() < viewportHeight) ++visible;
  }
  EXPECT_EQ(visible, 8);
}

TEST_F(CurrencyPopupTest, AnimationOffOnlyForThisList) {
  // Both the general and the combo effects are enabled, so the application setting alone would
  // animate the popup.
  QApplication::setEffectEnabled(Qt::UI_General, true);
  QApplication::setEffectEnabled(Qt::UI_AnimateCombo, true);
  ASSERT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateCombo));

  FList->SetAnimated(true);
  FList->showPopup();
  EXPECT_TRUE(RollEffectRunning());  // the desktop's setting applies by default
  FList->hidePopup();
  // The first roll must finish before the next popup opens, or the check below could see the old
  // animation.
  ASSERT_TRUE(QTest::qWaitFor([] { return !RollEffectRunning(); }, 5000));

  FList->SetAnimated(false);
  FList->showPopup();
  EXPECT_FALSE(RollEffectRunning());
  EXPECT_TRUE(Container()->isVisible());
  EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateCombo));  // left as it was
}

}  // namespace

using namespace Qt::StringLiterals;

// The order of a sort: whatever keys it uses, what a stable sort through the
// collator's own comparison gives, in the C locale and in others.
TEST(CollationOrderTest, OrdersAsAStableSortThroughTheCollator) {
  // The texts mix case, accents, precomposed and combining forms, sharp s, numbers inside text,
  // punctuation, empty and blank texts, a supplementary character, a fullwidth letter and
  // Cyrillic, so each locale and case setting orders them in its own way.
  const std::vector<QString> texts = {
      u"Euro"_s,         u"euro"_s,          u"EURO"_s,       u"baht"_s,      u"Baht (THB)"_s,
      u"baht (thb)"_s,   u"\u00C9cu"_s,      u"ecu"_s,        u"Ecu"_s,       u"\u00FCber"_s,
      u"Zloty"_s,        u"zloty"_s,         u"Stra\u00DFe"_s, u"STRASSE"_s,  u"strasse"_s,
      u"[Dollar]"_s,     u"dollar"_s,        u"_dollar"_s,    u"Dollar 10"_s, u"Dollar 9"_s,
      u""_s,             u" "_s,             u"\U0001F4B0 Bag"_s, u"\uFF21 wide"_s, u"a\u0301"_s,
      u"\u00E1"_s,       u"\u0410\u0431"_s,  u"\u0430\u0431"_s, u"@"_s,         u"`"_s,
  };
  struct TCase {
    const char *locale;
    Qt::CaseSensitivity sensitivity;
  };
  const TCase cases[] = {
      {"C", Qt::CaseInsensitive},
      {"C", Qt::CaseSensitive},
      {"en_US", Qt::CaseInsensitive},
      {"de_DE", Qt::CaseInsensitive},
      {"sv_SE", Qt::CaseInsensitive},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.sensitivity == Qt::CaseSensitive ? " heeding case" : ""));
    QCollator collator{QLocale(QLatin1String(c.locale))};
    collator.setCaseSensitivity(c.sensitivity);
    std::vector<int> expected(texts.size());
    std::iota(expected.begin(), expected.end(), 0);
    // The expected result is a list of indices into texts, sorted stably, so indices whose texts
    // compare equal keep their original order; CollationOrder must return exactly this
    // permutation.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
      return collator.compare(texts[static_cast<std::size_t>(a)], texts[static_cast<std::size_t>(b)]) < 0;
    });
    EXPECT_EQ(tavolen::CollationOrder(collator, texts), expected);
  }
}
