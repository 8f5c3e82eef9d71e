#pragma once

#include <QByteArray>

namespace pugi {
class xml_document;
}  // namespace pugi

namespace tavolen {

// Whether a name or text of the document holds a character that XML 1.0
// cannot carry, not even as a character reference.
bool DocumentHasIllegalCharacter(const pugi::xml_document &doc);

// The document as UTF-8 text with an XML declaration, in time and space
// linear in its size however deep it nests.
QByteArray SerializeConfig(const pugi::xml_document &doc);

}  // namespace tavolen
