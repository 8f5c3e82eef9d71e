#pragma once

#include <QByteArrayView>
#include <optional>

// The 252 named character references of HTML 4.01.
namespace tavolen {

struct THTMLEntity {
  const char *Name;  // letter case matters
  char16_t Code;
};

inline constexpr int kHTMLEntityCount = 252;

// The character of that reference name (without "&" and ";"), if it is one.
std::optional<char16_t> FindHTMLEntity(QByteArrayView name);
const THTMLEntity &HTMLEntity(int index);  // in the DTDs' order

}  // namespace tavolen
