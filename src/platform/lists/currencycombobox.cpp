#include "platform/lists/currencycombobox.h"

#include "platform/droplist.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QLocale>
#include <QScopedValueRollback>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The text an entry shows: on one line, with CR, LF and tab each a blank and
// no white space at the end. Options written without end tag keep the line
// break before the next one, and a row would grow to two lines for it.
QString OneLine(const QString &text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  const auto folded = [](QChar c) {
    return c == u'\r' || c == u'\n' || c == u'\t';
  };
  if (end == text.size() && std::none_of(text.begin(), text.end(), folded)) return text;
  QString shown = text.left(end);
  for (QChar &c : shown)
    if (folded(c)) c = u' ';
  return shown;
}

// For the C collation that ignores case: each ASCII text's letters in lower
// case, all in one buffer; compared byte by byte they order as it does.
// Texts with other characters get no key and compare through the collator.
class TAsciiKeys {
 public:
  template <typename TextAt>
  TAsciiKeys(int count, TextAt textAt) : FSpans(static_cast<std::size_t>(count)) {
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<std::size_t>(textAt(i).size());
    FBuffer.reset(new char[total]);
    char *out = FBuffer.get();
    for (int i = 0; i < count; ++i) {
      const QString &text = textAt(i);
      const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
      const std::size_t length = static_cast<std::size_t>(text.size());
      // Two plain loops rather than one that stops early: both vectorise.
      char16_t seen = 0;
      for (std::size_t k = 0; k < length; ++k) seen |= in[k];
      const std::size_t offset = static_cast<std::size_t>(out - FBuffer.get());
      if (seen >= 0x80) {
        FSpans[static_cast<std::size_t>(i)] = {offset, kNoKey};
        continue;
      }
      for (std::size_t k = 0; k < length; ++k) {
        const char16_t u = in[k];
        out[k] = static_cast<char>(u + (static_cast<char16_t>(u - u'A') < 26 ? 'a' - 'A' : 0));
      }
      out += length;
      FSpans[static_cast<std::size_t>(i)] = {offset, length};
    }
  }

  // The key of text i, or nothing for a text with other characters.
  std::optional<std::string_view> At(int i) const {
    const auto [offset, length] = FSpans[static_cast<std::size_t>(i)];
    if (length == kNoKey) return std::nullopt;
    return std::string_view(FBuffer.get() + offset, length);
  }

 private:
  static constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
  std::unique_ptr<char[]> FBuffer;
  std::vector<std::pair<std::size_t, std::size_t>> FSpans;
};

// The positions of count texts in the order collator gives them, equal
// texts in their given order. textAt(i) gives text i.
template <typename TextAt>
std::vector<int> OrderOf(const QCollator &collator, int count, TextAt textAt) {
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  const auto compare = [&](int a, int b) { return collator.compare(textAt(a), textAt(b)) < 0; };
  // Qt's C collation compares through case folding, slowly, and its sort
  // keys heed case; for ASCII texts keys of their own order the same.
  // (Other locales compare through ICU, which is quicker than its keys.)
  if (collator.locale().language() != QLocale::C ||
      collator.caseSensitivity() != Qt::CaseInsensitive) {
    std::stable_sort(order.begin(), order.end(), compare);
    return order;
  }
  const TAsciiKeys keys(count, textAt);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const std::optional<std::string_view> keyA = keys.At(a);
    const std::optional<std::string_view> keyB = keys.At(b);
    return keyA && keyB ? *keyA < *keyB : compare(a, b);
  });
  return order;
}

}  // namespace

namespace tavolen {

std::vector<int> CollationOrder(const QCollator &collator, const std::vector<QString> &texts) {
  return OrderOf(collator, static_cast<int>(texts.size()),
                 [&](int i) -> const QString & { return texts[static_cast<std::size_t>(i)]; });
}

}  // namespace tavolen

// The entries in a plain vector: appending one costs no item objects, no
// variant maps and no per-role signals, only one insertion notice, and in a
// batch not even that: the views hear of appended rows only when the batch
// is published, since every notice makes a hidden view start a fetch timer
// that the next message pass has to serve.
class TCurrencyListModel final : public QAbstractListModel {
 public:
  struct Entry {
    QString text;
    const TDOMNode *node = nullptr;
  };

  using QAbstractListModel::QAbstractListModel;

  // The rows the views know of.
  int rowCount(const QModelIndex &parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : FPublished;
  }

  // Every entry, told to the views or not yet.
  int Size() const { return static_cast<int>(FEntries.size()); }

  QVariant data(const QModelIndex &index, int role) const override {
    if (!IsRow(index)) return {};
    const QString &text = FEntries[static_cast<std::size_t>(index.row())].text;
    if (role == Qt::DisplayRole) return OneLine(text);
    if (role == Qt::EditRole) return text;
    return {};
  }

  // QComboBox's own item calls (setItemText, addItem, removeItem, clear) go
  // through these, so they keep working on this model.
  bool setData(const QModelIndex &index, const QVariant &value, int role) override {
    if (!IsRow(index) || (role != Qt::DisplayRole && role != Qt::EditRole)) return false;
    FEntries[static_cast<std::size_t>(index.row())].text = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
  }

  bool insertRows(int row, int count, const QModelIndex &parent) override {
    Publish();
    if (parent.isValid() || row < 0 || row > rowCount() || count <= 0) return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    FEntries.insert(FEntries.begin() + row, static_cast<std::size_t>(count), Entry{});
    FPublished += count;
    endInsertRows();
    return true;
  }

  bool removeRows(int row, int count, const QModelIndex &parent) override {
    Publish();
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    FEntries.erase(FEntries.begin() + row, FEntries.begin() + row + count);
    FPublished -= count;
    endRemoveRows();
    return true;
  }

  void Insert(int row, Entry entry) {
    Publish();
    beginInsertRows(QModelIndex(), row, row);
    FEntries.insert(FEntries.begin() + row, std::move(entry));
    ++FPublished;
    endInsertRows();
  }

  // At the end, for the views to hear of at the next Publish.
  void AppendUnpublished(Entry entry) { FEntries.push_back(std::move(entry)); }

  // Tells the views of every row they do not know yet, in one notice.
  void Publish() {
    if (FPublished == Size()) return;
    beginInsertRows(QModelIndex(), FPublished, Size() - 1);
    FPublished = Size();
    endInsertRows();
  }

  void RemoveAll() {
    if (FPublished == 0) {
      FEntries.clear();
      return;
    }
    beginRemoveRows(QModelIndex(), 0, FPublished - 1);
    FEntries.clear();
    FPublished = 0;
    endRemoveRows();
  }

  const Entry *At(int row) const {
    if (row < 0 || row >= Size()) return nullptr;
    return &FEntries[static_cast<std::size_t>(row)];
  }

  // Orders the entries as collator does, keeping equal ones in their order,
  // and moves every persistent index with its entry.
  void Sort(const QCollator &collator) {
    Publish();
    const int n = rowCount();
    const std::vector<int> order = OrderOf(
        collator, n, [&](int i) -> const QString & { return FEntries[static_cast<std::size_t>(i)].text; });
    if (std::is_sorted(order.begin(), order.end())) return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Entry> sorted;
    sorted.reserve(FEntries.size());
    std::vector<int> newRow(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const int old = order[static_cast<std::size_t>(k)];
      sorted.push_back(std::move(FEntries[static_cast<std::size_t>(old)]));
      newRow[static_cast<std::size_t>(old)] = k;
    }
    FEntries = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
      to.append(index.isValid() ? this->index(newRow[static_cast<std::size_t>(index.row())])
                                : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

 private:
  bool IsRow(const QModelIndex &index) const {
    return index.isValid() && !index.parent().isValid() && index.column() == 0 &&
           index.row() >= 0 && index.row() < rowCount();
  }

  std::vector<Entry> FEntries;
  int FPublished = 0;
};

TCurrencyComboBox::TCurrencyComboBox(QWidget *parent)
    : QComboBox(parent), FModel(new TCurrencyListModel(this)), FCollator(QLocale::system()) {
  FCollator.setCaseSensitivity(Qt::CaseInsensitive);
  setModel(FModel);
  setMaxVisibleItems(8);

  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!FSyncing) FItemIndex = index;
  });
}

TCurrencyComboBox::~TCurrencyComboBox() = default;

void TCurrencyComboBox::SetItemIndex(int index) {
  FItemIndex = index;
  ShowPosition();
}

void TCurrencyComboBox::Clear() {
  {
    QScopedValueRollback syncing(FSyncing, true);
    FModel->RemoveAll();
  }
  ShowPosition();
}

void TCurrencyComboBox::AddEntry(const QString &text, const TDOMNode *node) {
  if (FBatches > 0 && !FSorted) {
    FModel->AppendUnpublished({text, node});
  } else {
    const int row = FSorted ? SortedInsertRow(text) : Count();
    QScopedValueRollback syncing(FSyncing, true);
    FModel->Insert(row, {text, node});
  }
  ShowPosition();
}

int TCurrencyComboBox::Count() const { return FModel->Size(); }

TCurrencyComboBox::TFillBatch::TFillBatch(TCurrencyComboBox &list) : FList(list) {
  ++FList.FBatches;
}

TCurrencyComboBox::TFillBatch::~TFillBatch() {
  if (--FList.FBatches == 0) FList.Publish();
}

void TCurrencyComboBox::Publish() {
  {
    QScopedValueRollback syncing(FSyncing, true);
    FModel->Publish();
  }
  // Rows arriving in an empty view make QComboBox show the first of them.
  ShowPosition();
}

const TDOMNode *TCurrencyComboBox::EntryNode(int index) const {
  const TCurrencyListModel::Entry *entry = FModel->At(index);
  return entry ? entry->node : nullptr;
}

QString TCurrencyComboBox::EntryText(int index) const {
  const TCurrencyListModel::Entry *entry = FModel->At(index);
  return entry ? entry->text : QString();
}

void TCurrencyComboBox::SetSorted(bool sorted) {
  if (sorted == FSorted) return;
  FSorted = sorted;
  if (!sorted) return;
  Publish();
  {
    QScopedValueRollback syncing(FSyncing, true);
    FModel->Sort(FCollator);
  }
  ShowPosition();
}

void TCurrencyComboBox::changeEvent(QEvent *event) {
  if (tavolen::ChangeNeedsNoDropList(*this, *event))
    QWidget::changeEvent(event);
  else
    QComboBox::changeEvent(event);
}

void TCurrencyComboBox::showPopup() {
  Publish();
  // Rows of one line each: measuring one measures them all.
  if (auto *list = qobject_cast<QListView *>(tavolen::PreparedDropList(*this)))
    list->setUniformItemSizes(true);
  // Qt has only the application-wide switch for the combo animation and
  // reads it inside showPopup alone, so it is turned off just for this call.
  const bool suppress = !FAnimated && QApplication::isEffectEnabled(Qt::UI_AnimateCombo);
  if (suppress) QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
  QComboBox::showPopup();
  if (suppress) QApplication::setEffectEnabled(Qt::UI_AnimateCombo, true);
}

void TCurrencyComboBox::ShowPosition() {
  const int shown = FItemIndex >= 0 && FItemIndex < Count() ? FItemIndex : -1;
  QScopedValueRollback syncing(FSyncing, true);
  // The entry to show may still be unknown to the views.
  if (shown >= FModel->rowCount()) FModel->Publish();
  if (currentIndex() != shown) setCurrentIndex(shown);
}

int TCurrencyComboBox::SortedInsertRow(const QString &text) const {
  // After every entry that does not order after the new one.
  int low = 0;
  int high = Count();
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (FCollator.compare(text, FModel->At(mid)->text) < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}
