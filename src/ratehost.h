#pragma once

#include <QString>

namespace tavolen {
// The rate service's host as the build set it (a name, optionally ":port").
// Defined in its own library so that a program can be linked against a
// service of its own choosing.
QString BuildRateHost();
}  // namespace tavolen
