#pragma once

#include <QCollator>
#include <QComboBox>
#include <QString>

#include <vector>

class TDOMNode;
class TCurrencyListModel;

// A drop-down list of currency entries, each a display text and a page node
// it refers to without owning.
//
// Unlike a plain QComboBox, the position is a stored number: ItemIndex()
// reads back whatever SetItemIndex() was given, also a value outside the
// entries (then no entry is shown), and it survives Clear() and sorting
// unchanged, as a position. A pick by the user becomes the new position.
//
// Each entry keeps its text as given (EntryText, the sort), but shows it on
// one line: CR, LF and tab each as a blank, trailing white space dropped.
//
// The drop-down list shows 8 rows, below the box under the program's style
// (tavolen::UseBuiltInStyle). It is made when it first opens (see
// platform/droplist.h), so filling tells no list view of its entries until
// then.
class TCurrencyComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TCurrencyComboBox(QWidget *parent = nullptr);
  ~TCurrencyComboBox() override;

  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);

  // Removes every entry; the position stays.
  void Clear();
  // Appends an entry, or with Sorted on inserts it after the entries that do
  // not order after it.
  void AddEntry(const QString &text, const TDOMNode *node);
  int Count() const;
  // The node of the entry at index; nullptr outside the entries and for an
  // entry without node.
  const TDOMNode *EntryNode(int index) const;
  QString EntryText(int index) const;

  // On: orders the entries at once, by the user's locale with case ignored,
  // and keeps them ordered. Off: the order stays as it is.
  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);

  // Off: the drop-down list opens without Qt's combo animation, whatever the
  // desktop asks for. On (the default): as the desktop asks.
  bool Animated() const { return FAnimated; }
  void SetAnimated(bool animated) { FAnimated = animated; }

  // While one is open, entries appended (Sorted off) are counted and read
  // at once, but the list's views hear of them only when the last batch
  // closes, or earlier when the list is sorted, cleared, opened or has to
  // show one of them. A view told of each entry would pay a message pass
  // for it; told at the end, it pays one.
  class TFillBatch {
   public:
    explicit TFillBatch(TCurrencyComboBox &list);
    // Also on an error, so that the views never stay behind.
    ~TFillBatch();
    TFillBatch(const TFillBatch &) = delete;
    TFillBatch &operator=(const TFillBatch &) = delete;

   private:
    TCurrencyComboBox &FList;
  };

  void showPopup() override;

 protected:
  void changeEvent(QEvent *event) override;

 private:
  // Tells the views of the entries they do not know yet.
  void Publish();
  // Shows the entry at the stored position, or none when it lies outside.
  void ShowPosition();
  int SortedInsertRow(const QString &text) const;

  TCurrencyListModel *FModel;
  QCollator FCollator;
  int FItemIndex = -1;
  bool FSorted = false;
  bool FAnimated = true;
  int FBatches = 0;
  // Set while our own code moves the shown entry, so that only the user's
  // (or a caller's direct) changes of the current entry move the position.
  bool FSyncing = false;
};

namespace tavolen {

// The positions of texts in the order collator gives them, equal texts in
// their given order: what a stable sort by collator.compare() gives.
std::vector<int> CollationOrder(const QCollator &collator, const std::vector<QString> &texts);

}  // namespace tavolen
