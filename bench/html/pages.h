#pragma once

#include <QByteArray>
#include <string>
#include <vector>

// Pages for the reader benchmark, generated the same way on every run.
namespace benchpages {

// A converter page as the service sends it: two selects of about 170
// options among about 100 KB of head, scripts, style, navigation, tables
// of rates, references and comments.
QByteArray ListPage();
// The same kinds of markup generated up to about 5 MB.
QByteArray LargePage();

struct TPathologicalPage {
  std::string Name;
  QByteArray Bytes;  // about 1 MB
};
std::vector<TPathologicalPage> PathologicalPages();

}  // namespace benchpages
