#pragma once

#include <QStringView>

namespace tavolen {

// Whether the text is a Name of XML 1.0 (fifth edition); an empty text is not.
bool IsXMLName(QStringView name);

}  // namespace tavolen
