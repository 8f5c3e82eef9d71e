#pragma once

#include "platform/html/htmlarena.h"
#include "platform/html/htmldocument.h"
#include "platform/html/htmlnames.h"

namespace tavolen {

// Everything a document holds. Nodes, attribute sets, child lists and all
// text lie in arenas, so a document costs a few large allocations instead of
// one per node, and freeing it walks no tree.
class THTMLStorage {
 public:
  // Sizes the blocks after the page, so that a small page holds little
  // unused room and a large one needs few blocks.
  explicit THTMLStorage(qsizetype bodySize = 0);

  TArena<TDOMElement> Elements;  // in document order
  TArena<TDOMText> Texts;
  TArena<TDOMAttr> Attributes;
  TArena<const TDOMNode *> Children;
  TArena<char16_t> Characters;
  THTMLNameTable Names;
  const TDOMNode *const *TopChildren = nullptr;
  qsizetype TopCount = 0;
  qsizetype ElementCount = 0;
};

}  // namespace tavolen
