#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pugi {
class xml_document;
}  // namespace pugi

namespace tavolen {

// Where and why a settings file is not well-formed XML. Line and position
// count from 1; the position counts characters, not UTF-16 units or bytes.
struct ConfigReadError {
  qint64 line;
  qint64 pos;
  QString description;
};

// Reads the bytes of a settings file into doc, which then holds only what
// the reader accepted: up to an error, the part before it. White space
// between elements is dropped; comments and character data are kept; the
// document type and processing instructions are not.
std::optional<ConfigReadError> ParseConfig(const QByteArray &data, pugi::xml_document &doc);

}  // namespace tavolen
