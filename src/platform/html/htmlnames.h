#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <deque>
#include <vector>

namespace tavolen {

// One distinct element or attribute name of a document.
struct THTMLName {
  QString Text;
  std::uint64_t Hash;
  int Id;                    // unique within the document, from kHTMLElementCount up
  signed char XMLName = -1;  // whether Text is an XML name: -1 not yet known
  // The tree builder's marks for gathering the attributes of one tag.
  std::uint64_t Stamp = 0;
  std::size_t Slot = 0;
};

// The names of one document, each held once. Names are looked up by the
// bytes of the page; "lower" turns A to Z into a to z first, nothing else.
// Two spellings that decode to the same text (two invalid bytes both become
// U+FFFD) are the same name.
class THTMLNameTable {
 public:
  THTMLName &Intern(QByteArrayView bytes, bool lower);
  THTMLName *Find(QByteArrayView bytes, bool lower);
  void Clear();

 private:
  THTMLName *Lookup(QByteArrayView bytes, bool lower, bool add);
  void Grow();

  std::deque<THTMLName> FNames;
  std::vector<int> FSlots;  // open addressing into FNames; -1 is free
  std::vector<char16_t> FScratch;
};

}  // namespace tavolen
