#pragma once

#include <string>

#include "platform/html/htmldocument.h"

// A compact picture of a tree for comparing in tests:
//   name[attr="value" ...](child,child)  and  "text"  with \n, \r, \t, \"
// escaped, other control characters as \xNN and everything else as UTF-8.
std::string DumpNode(const TDOMNode &node);
std::string DumpDocument(const THTMLDocument &document);
