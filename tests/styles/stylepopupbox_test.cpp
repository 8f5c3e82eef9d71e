/*
 * Drives the style chooser, a label beside a popup box, through its setter, its list of entries,
 * mouse and key picks, its layout and its focus. The fixture gives the box the six style names and
 * position 5 before a QSignalSpy starts counting changed, so each count covers only what the test
 * itself does. SetItemIndex fires whenever the value asked for differs from the one held. A
 * negative value is stored as -1, and a position beyond the entries is kept as given with no text
 * shown. A pick by the user fires only when it moves the position.
 */
#include "platform/styles/stylepopupbox.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <optional>
#include <vector>

#include "platform/styles/styleresource.h"
#include "platform/styles/stylescene.h"

namespace {

// The style box as the window's layout leaves it: six entries, "Vista"
// chosen, and the change handler bound only then.
class PopupBox : public testing::Test {
 protected:
  void SetUp() override {
    Box.SetItems(tavolen::StyleItems());
    Box.SetItemIndex(5);
    // The spy is made last, so none of the fixture's own changes are counted.
    Changes = std::make_unique<QSignalSpy>(&Box, &TStylePopupBox::changed);
  }

  TStylePopupBox Box;
  std::unique_ptr<QSignalSpy> Changes;
};

TEST_F(PopupBox, StartsWithTheSixStylesAndVistaChosen) {
  EXPECT_EQ(
      Box.PopupBox()->Items(),
      (QStringList{QStringLiteral("AIR"), QStringLiteral("Blend"), QStringLiteral("Default"),
                   QStringLiteral("Extreme"), QStringLiteral("Modern"), QStringLiteral("Vista")}));
  EXPECT_EQ(Box.ItemIndex(), 5);
  EXPECT_EQ(Box.Value(), 5);
  EXPECT_EQ(Box.PopupBox()->Text(), QStringLiteral("Vista"));
}

// What the settings' stored style does through the setter, the handler and
// the look.
TEST_F(PopupBox, RestoringTheStoredStyleFollowsTheSetterRules) {
  struct TCase {
    std::optional<int> stored;  // nothing: no stored value, default 5
    int index;
    const char *text;
    bool applied;
    int look;  // position of the look shown
  };
  // A stored -4 is held as -1 and fires, but StyleForIndex gives null, so the scene keeps
  // styles[5]. A stored 9 is held as 9, shows no text and likewise leaves the look.
  const TCase cases[] = {
      {5, 5, "Vista", false, 5},  {std::nullopt, 5, "Vista", false, 5},
      {2, 2, "Default", true, 2}, {0, 0, "AIR", true, 0},
      {-4, -1, "", true, 5},      {9, 9, "", true, 5},
  };
  for (const TCase &c : cases) {
    // Cases with no stored value are traced as 1000, a number no stored case uses.
    SCOPED_TRACE(c.stored ? c.stored.value() : 1000);
    TStylePopupBox box;
    box.SetItems(tavolen::StyleItems());
    box.SetItemIndex(5);
    // The resources stay empty because only their addresses matter: the test compares which one
    // the scene holds.
    std::array<TStyleResource, 6> resources;
    std::array<TStyleResource *, 6> styles{};
    for (std::size_t i = 0; i < styles.size(); ++i) styles[i] = &resources[i];
    TStyleScene scene;
    scene.SetStyle(styles[5]);
    std::vector<int> applied;
    // What the window's change handler does.
    QObject::connect(&box, &TStylePopupBox::changed, [&] {
      applied.push_back(box.ItemIndex());
      if (TStyleResource *style = tavolen::StyleForIndex(styles, box.ItemIndex()))
        scene.SetStyle(style);
    });

    // With no stored value the setter gets 5, the position already held, so nothing fires.
    box.SetItemIndex(c.stored.value_or(5));

    EXPECT_EQ(box.ItemIndex(), c.index);
    EXPECT_EQ(box.Value(), c.index);
    EXPECT_EQ(box.PopupBox()->Text(), QString::fromUtf8(c.text));
    // Text() and QComboBox's currentText() must agree in every case, out-of-range positions
    // included.
    EXPECT_EQ(box.PopupBox()->currentText(), QString::fromUtf8(c.text));
    EXPECT_EQ(applied, c.applied ? std::vector<int>{c.index} : std::vector<int>{});
    EXPECT_EQ(scene.Style(), styles[static_cast<std::size_t>(c.look)]);
  }
}

TEST_F(PopupBox, TheSetterFiresOnEveryChangeAndOnlyThen) {
  struct TStep {
    int set;
    int index;
    const char *text;
    int changes;
  };
  // Counts add up from the fixture on, and each row starts from what the row before left.
  const TStep steps[] = {
      {5, 5, "Vista", 0},  // the position held
      {-1, -1, "", 1},     // negative: none
      {-1, -1, "", 1},     // -1 while -1 is held
      {-4, -1, "", 2},     // another negative while -1 is held still fires
      {6, 6, "", 3},       // beyond the entries: held, nothing shown
      {6, 6, "", 3},
      {0, 0, "AIR", 4},
      {2147483647, 2147483647, "", 5},
      {-2147483647 - 1, -1, "", 6},
  };
  for (const TStep &step : steps) {
    SCOPED_TRACE(step.set);
    Box.SetItemIndex(step.set);
    EXPECT_EQ(Box.ItemIndex(), step.index);
    EXPECT_EQ(Box.PopupBox()->Text(), QString::fromUtf8(step.text));
    EXPECT_EQ(Changes->count(), step.changes);
  }
}

TEST(PopupBoxWithoutEntries, HoldsNoPositionButStillFires) {
  TStylePopupBox box;
  QSignalSpy changes(&box, &TStylePopupBox::changed);
  // With no entries, 3 cannot be held, so the box keeps -1 but still fires once.
  box.SetItemIndex(3);
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(changes.count(), 1);
  // Entries that come later, also through the combo box itself, neither
  // choose one nor fire.
  box.PopupBox()->addItem(QStringLiteral("AIR"));
  box.PopupBox()->addItem(QStringLiteral("Blend"));
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(box.PopupBox()->Text(), QString());
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(PopupBox, NewEntriesKeepThePosition) {
  // 7 lies beyond the six entries. With eight entries it names 'Eighth'. Shrinking back to six
  // keeps 7 with empty text, and none of this fires.
  Box.SetItemIndex(7);
  const int changes = Changes->count();
  QStringList more = tavolen::StyleItems();
  more << QStringLiteral("Seventh") << QStringLiteral("Eighth");
  Box.SetItems(more);
  EXPECT_EQ(Box.ItemIndex(), 7);
  EXPECT_EQ(Box.PopupBox()->Text(), QStringLiteral("Eighth"));
  Box.SetItems(tavolen::StyleItems());
  EXPECT_EQ(Box.ItemIndex(), 7);
  EXPECT_EQ(Box.PopupBox()->Text(), QString());
  EXPECT_EQ(Changes->count(), changes);
}

// Picks by the user, on a shown window.
class PopupBoxPicks : public PopupBox {
 protected:
  void SetUp() override {
    PopupBox::SetUp();
    Box.show();
    Box.activateWindow();
    // Mouse and key picks need an active window, so the test stops here if the window is never
    // activated.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Box));
  }

  // Clicks the entry at row in the open drop-down list.
  void Pick(int row) {
    TPopupBox *popup = Box.PopupBox();
    // The list is opened and waited for, so the row rectangle is taken from the list as it is
    // shown.
    popup->showPopup();
    QAbstractItemView *view = popup->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect rect = view->visualRect(popup->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // Lets the click's effects settle before the caller checks the position and the count.
    QApplication::processEvents();
  }
};

TEST_F(PopupBoxPicks, PickingAnotherEntryFiresOnce) {
  Pick(1);
  EXPECT_EQ(Box.ItemIndex(), 1);
  EXPECT_EQ(Box.PopupBox()->Text(), QStringLiteral("Blend"));
  EXPECT_EQ(Changes->count(), 1);
}

TEST_F(PopupBoxPicks, PickingTheChosenEntryFiresNothing) {
  Pick(5);
  EXPECT_EQ(Box.ItemIndex(), 5);
  EXPECT_EQ(Changes->count(), 0);
}

TEST_F(PopupBoxPicks, APickAfterAnOutOfRangePositionWorksNormally) {
  // Position 9 shows nothing, and picking row 3 still moves there and fires: two changes in all.
  Box.SetItemIndex(9);
  Pick(3);
  EXPECT_EQ(Box.ItemIndex(), 3);
  EXPECT_EQ(Box.PopupBox()->Text(), QStringLiteral("Extreme"));
  EXPECT_EQ(Changes->count(), 2);
}

TEST_F(PopupBoxPicks, KeysPickToo) {
  Box.PopupBox()->setFocus();
  // From 5, the last entry, Up moves to 4 and fires once.
  QTest::keyClick(Box.PopupBox(), Qt::Key_Up);
  EXPECT_EQ(Box.ItemIndex(), 4);
  EXPECT_EQ(Changes->count(), 1);
  // Already at the last entry: nothing moves, nothing fires.
  Box.SetItemIndex(5);
  const int changes = Changes->count();
  QTest::keyClick(Box.PopupBox(), Qt::Key_Down);
  EXPECT_EQ(Box.ItemIndex(), 5);
  EXPECT_EQ(Changes->count(), changes);
}

TEST(StylePopupBoxParts, AreLaidOutAsTheToolBarWantsThem) {
  TStylePopupBox box;
  // The hint is 177 by 21: a 70-wide label, a gap of 5, and a 102-wide popup part starting at x
  // 75.
  EXPECT_EQ(box.sizeHint(), QSize(177, 21));
  box.resize(177, 21);
  box.show();
  QLabel *label = box.TextLabel();
  EXPECT_EQ(label->objectName(), QStringLiteral("TextLabel"));
  EXPECT_EQ(label->text(), QStringLiteral("Style : "));
  EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_FALSE(label->wordWrap());
  EXPECT_EQ(label->geometry(), QRect(0, 0, 70, 21));
  EXPECT_EQ(box.PopupBox()->objectName(), QStringLiteral("PopupBox"));
  EXPECT_EQ(box.PopupBox()->geometry(), QRect(75, 0, 102, 21));
  // Taller: the popup part stays 21 high, in the middle.
  box.resize(200, 31);
  // The popup part takes the width left, 200 - 75 = 125, and sits at (31 - 21) / 2 = 5. The label
  // takes the full height.
  EXPECT_EQ(box.PopupBox()->geometry(), QRect(75, 5, 125, 21));
  EXPECT_EQ(label->geometry(), QRect(0, 0, 70, 31));
}

TEST(StylePopupBoxParts, OnlyThePopupPartTakesTheFocus) {
  QWidget window;
  auto *before = new QLineEdit(&window);
  auto *box = new TStylePopupBox(&window);
  auto *after = new QLineEdit(&window);
  auto *layout = new QVBoxLayout(&window);
  // The widgets are laid out in reverse, so the visual order differs from the tab order being
  // checked.
  for (QWidget *w : std::initializer_list<QWidget *>{after, box, before}) layout->addWidget(w);
  // The order that the window's form sets up, naming the whole box.
  QWidget::setTabOrder(before, box);
  QWidget::setTabOrder(box, after);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // The label takes no focus, so Tab from before lands on the popup part and Tab again leaves the
  // box.
  EXPECT_EQ(box->TextLabel()->focusPolicy(), Qt::NoFocus);
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), box->PopupBox());
  QTest::keyClick(box->PopupBox(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  QTest::keyClick(after, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), box->PopupBox());
  // Focusing the box focuses its popup part.
  after->setFocus();
  box->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), box->PopupBox());
}

}  // namespace
