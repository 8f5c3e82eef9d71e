#include "platform/html/htmltreebuilder.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "platform/html/htmlstorage.h"
#include "platform/html/htmltext.h"
#include "platform/html/xmlname.h"

namespace tavolen {

namespace {

constexpr int kMaxKnownNameLength = 10;

inline char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsWhitespaceOnly(QByteArrayView raw) { return std::all_of(raw.begin(), raw.end(), IsSpace); }

// The HTML 4.01 element of a name as written, if it is one.
const THTMLElementInfo *FindElement(QByteArrayView name) {
  if (name.size() > kMaxKnownNameLength) return nullptr;
  char lower[kMaxKnownNameLength];
  for (qsizetype i = 0; i < name.size(); ++i) lower[i] = ToLowerAscii(name[i]);
  return FindHTMLElement(QByteArrayView(lower, name.size()));
}

std::u16string_view Units(const QString &text) {
  return {reinterpret_cast<const char16_t *>(text.constData()), std::size_t(text.size())};
}

// The page model's attribute order: shorter names first, then by UTF-16
// code units.
bool NameBefore(const THTMLName *a, const THTMLName *b) {
  if (a->Text.size() != b->Text.size()) return a->Text.size() < b->Text.size();
  return Units(a->Text) < Units(b->Text);
}

// Whether an ASCII name as written is, lower-cased, this element name. Other
// bytes take the long way through the code page.
bool SameName(QByteArrayView written, const QString &name) {
  if (written.size() != name.size()) return false;
  const QChar *units = name.constData();
  for (qsizetype i = 0; i < written.size(); ++i) {
    const std::uint8_t c = std::uint8_t(ToLowerAscii(written[i]));
    if (c >= 0x80 || c != units[i].unicode()) return false;
  }
  return true;
}

[[noreturn]] void ThrowCreateElementError() {
  throw EDOMError("EDOMError in DOMDocument.CreateElement");
}

}  // namespace

THTMLStorage &THTMLTreeBuilder::NewStorage(THTMLDocument &document, qsizetype bodySize) {
  document.FStorage = std::make_unique<THTMLStorage>(bodySize);
  return *document.FStorage;
}

THTMLTreeBuilder::THTMLTreeBuilder(THTMLDocument &document, qsizetype bodySize)
    : FStorage(NewStorage(document, bodySize)), FOpenCount(kHTMLElementCount, 0) {
  FOpen.reserve(64);
  FPending.reserve(256);
  FAttributes.reserve(16);
}

bool THTMLTreeBuilder::HoldsText() const {
  if (FOpen.empty()) return false;
  const THTMLElementInfo *info = FOpen.back().Info;
  return !info || info->HoldsText;
}

inline void THTMLTreeBuilder::AppendText(QStringView text) {
  auto *node = new (FStorage.Texts.Allocate(1)) TDOMText;
  node->FKind = TDOMNode::TNodeKind::Text;
  node->FData = text.data();
  node->FSize = text.size();
  FPending.push_back(node);
}

void THTMLTreeBuilder::Text(QByteArrayView raw, bool references) {
  if (FAfterEmpty) {
    FAfterEmpty = false;
    if (IsWhitespaceOnly(raw)) {
      Spacing(raw);
      return;
    }
  } else if (!HoldsText() && IsWhitespaceOnly(raw)) {
    // Whitespace between markup where no text is held is spacing. The
    // element that would take it is the innermost open one, which holds no
    // text either, so the spacing is dropped (this is what keeps the
    // whitespace between the options of a select out of the tree).
    return;
  }
  AppendText(StoreText(raw, references));
}

// Whitespace right after an empty element (br, img, input...): the empty
// element holds no text, so the run is spacing, and the element that takes
// it is the empty element's parent, the innermost open one.
void THTMLTreeBuilder::Spacing(QByteArrayView raw) {
  static const int kPre = FindHTMLElement("pre")->Id;
  if (FOpen.empty()) return;
  const THTMLElementInfo *parent = FOpen.back().Info;
  if (!parent || parent->Id == kPre) {
    AppendText(StoreText(raw, false));
  } else if (parent->HoldsText) {
    AppendText(StoreText(" ", false));
  }
}

bool THTMLTreeBuilder::StartTag(const THTMLStartTagToken &tag) {
  FAfterEmpty = false;
  const THTMLElementInfo *info = FindElement(tag.Name);
  const QString *name;
  int id;
  if (info) {
    name = &HTMLElementName(info->Id);
    id = info->Id;
  } else {
    if (tag.Name.isEmpty()) ThrowCreateElementError();
    THTMLName &entry = FStorage.Names.Intern(tag.Name, true);
    if (entry.XMLName < 0) entry.XMLName = IsXMLName(entry.Text) ? 1 : 0;
    if (!entry.XMLName) ThrowCreateElementError();
    name = &entry.Text;
    id = entry.Id;
  }

  // An element whose end tag may be left out ends where one starts that may
  // not stand inside it. Names outside HTML 4.01 end nothing.
  if (info) {
    while (!FOpen.empty()) {
      const THTMLElementInfo *open = FOpen.back().Info;
      if (!open || !open->EndOptional || open->Content.Has(info->Id)) break;
      CloseTop();
    }
  }

  auto *element = new (FStorage.Elements.Allocate(1)) TDOMElement;
  element->FKind = TDOMNode::TNodeKind::Element;
  element->FName = name;
  element->FChildren = nullptr;
  element->FChildCount = 0;
  SetAttributes(*element, tag);
  FPending.push_back(element);
  ++FStorage.ElementCount;

  if (info && info->Empty) {
    FAfterEmpty = true;
    return false;
  }
  if (tag.SelfClosing) return false;
  FOpen.push_back({element, info, id, FPending.size()});
  CountOpen(id, +1);
  return info && info->RawText;
}

void THTMLTreeBuilder::EndTag(QByteArrayView name) {
  FAfterEmpty = false;
  // Mostly the end tag is the innermost element's own.
  if (!FOpen.empty() && SameName(name, *FOpen.back().Element->FName)) {
    CloseTop();
    return;
  }
  int id;
  if (const THTMLElementInfo *info = FindElement(name)) {
    id = info->Id;
  } else if (const THTMLName *entry = FStorage.Names.Find(name, true)) {
    id = entry->Id;
  } else {
    return;  // no element of that name was ever started
  }
  // Counting open elements per name keeps a stray end tag from searching a
  // deep stack; a matching one ends everything opened inside its element.
  if (std::size_t(id) >= FOpenCount.size() || FOpenCount[std::size_t(id)] == 0) return;
  for (;;) {
    const bool match = FOpen.back().Id == id;
    CloseTop();
    if (match) break;
  }
}

void THTMLTreeBuilder::Finish() {
  while (!FOpen.empty()) CloseTop();
  const std::size_t count = FPending.size();
  if (count > 0) {
    const TDOMNode **nodes = FStorage.Children.Allocate(count);
    std::copy(FPending.begin(), FPending.end(), nodes);
    FStorage.TopChildren = nodes;
    FStorage.TopCount = qsizetype(count);
  }
  FPending.clear();
}

void THTMLTreeBuilder::CloseTop() {
  const TOpenElement open = FOpen.back();
  FOpen.pop_back();
  CountOpen(open.Id, -1);
  const std::size_t count = FPending.size() - open.FirstChild;
  if (count == 0) return;
  const TDOMNode **children = FStorage.Children.Allocate(count);
  std::copy(FPending.begin() + std::ptrdiff_t(open.FirstChild), FPending.end(), children);
  open.Element->FChildren = children;
  open.Element->FChildCount = qsizetype(count);
  FPending.resize(open.FirstChild);
}

void THTMLTreeBuilder::CountOpen(int id, int delta) {
  if (std::size_t(id) >= FOpenCount.size()) FOpenCount.resize(std::size_t(id) + 1, 0);
  FOpenCount[std::size_t(id)] += delta;
}

void THTMLTreeBuilder::SetAttributes(TDOMElement &element, const THTMLStartTagToken &tag) {
  // A name given twice keeps the later value: each name remembers where it
  // stands among this tag's attributes, so repeats cost no search.
  ++FStamp;
  FAttributes.clear();
  for (std::size_t i = 0; i < tag.AttributeCount; ++i) {
    const THTMLAttributeToken &token = tag.Attributes[i];
    THTMLName &name = FStorage.Names.Intern(token.Name, token.WithEquals);
    if (name.Stamp == FStamp) {
      FAttributes[name.Slot].Value = token.Value;
    } else {
      name.Stamp = FStamp;
      name.Slot = FAttributes.size();
      FAttributes.push_back({&name, token.Value});
    }
  }
  element.FAttributes.FItems = nullptr;
  element.FAttributes.FCount = qsizetype(FAttributes.size());
  if (FAttributes.empty()) return;

  std::sort(
      FAttributes.begin(), FAttributes.end(),
      [](const TAttributeSlot &a, const TAttributeSlot &b) { return NameBefore(a.Name, b.Name); });
  TDOMAttr *items = FStorage.Attributes.Allocate(FAttributes.size());
  for (std::size_t i = 0; i < FAttributes.size(); ++i) {
    auto *attribute = new (items + i) TDOMAttr;
    const QStringView value = StoreText(FAttributes[i].Value, false);
    attribute->FName = &FAttributes[i].Name->Text;
    attribute->FValue = value.data();
    attribute->FValueSize = value.size();
  }
  element.FAttributes.FItems = items;
}

QStringView THTMLTreeBuilder::StoreText(QByteArrayView raw, bool references) {
  if (raw.isEmpty()) return {};
  const qsizetype bound = HTMLTextBound(raw, references);
  char16_t *room = FStorage.Characters.Reserve(std::size_t(bound));
  QChar *out = reinterpret_cast<QChar *>(room);
  QChar *end = DecodeHTMLText(out, raw, references);
  FStorage.Characters.Commit(reinterpret_cast<char16_t *>(end));
  return QStringView(out, end - out);
}

}  // namespace tavolen
