/*
 * Builds deterministic HTML inputs for the reader benchmark: a converter-like list page, a page of
 * the same kinds of markup grown to about 5 MB, and a set of roughly 1 MB pages that each push one
 * awkward construct to an extreme. Small emitters (head, script, navigation, select, rates table,
 * paragraphs) append to a shared QByteArray and draw their choices from one TRandom passed by
 * reference, so the bytes depend only on the order of the calls. ListPage and LargePage each start
 * a fresh TRandom, so every call returns the same bytes. Body chains the emitters at a given
 * scale.
 */
#include "pages.h"

#include <cstdint>

namespace benchpages {

namespace {

// A fixed linear congruential generator: the pages must not differ between
// runs or machines.
class TRandom {
 public:
  // The state wraps around modulo 2^64 through unsigned overflow. The return keeps bits 33 to 63,
  // so the result is always below 2^31.
  std::uint32_t Next() {
    FState = FState * 6364136223846793005ull + 1442695040888963407ull;
    return std::uint32_t(FState >> 33);
  }
  // The bound must be positive, since it is a modulo divisor; the result lies in 0 to bound-1.
  int Below(int bound) { return int(Next() % std::uint32_t(bound)); }

 private:
  // The seed is fixed, so two TRandom objects produce the same sequence.
  std::uint64_t FState = 20240601;
};

// Plain names are mixed with named, decimal and hex character references, so option and table text
// carries references as well as plain letters.
const char *const kCurrencyNames[] = {"US Dollar",
                                      "Euro (&euro;)",
                                      "British Pound",
                                      "Japanese Yen",
                                      "Swiss Franc",
                                      "Icelandic Kr&oacute;na",
                                      "S&atilde;o Tom&eacute; Dobra",
                                      "Czech Koruna",
                                      "Polish Z&#322;oty",
                                      "Turkish Lira",
                                      "Indian Rupee",
                                      "Brazilian Real",
                                      "South African Rand",
                                      "Mexican Peso",
                                      "Danish Krone",
                                      "Swedish Krona",
                                      "Norwegian Krone",
                                      "Hungarian Forint",
                                      "Korean Won",
                                      "Chinese Yuan",
                                      "Hong Kong Dollar",
                                      "Singapore Dollar",
                                      "New Zealand Dollar",
                                      "Canadian Dollar",
                                      "Australian Dollar",
                                      "Thai Baht",
                                      "Costa Rican Col&oacute;n",
                                      "Paraguayan Guaran&iacute;",
                                      "Vietnamese &#x111;&#x1ED3;ng",
                                      "Israeli Shekel"};

const char *const kWords[] = {"rates",      "market", "exchange", "currency", "update",  "daily",
                              "convert",    "amount", "bank",     "transfer", "fee",     "quote",
                              "historical", "chart",  "news",     "finance",  "trading", "value"};

// The first two letters come from i%26 and (i/26)%26, so codes stay distinct for i below 676,
// which covers the 170 options. For example, i = 27 gives "BBK" because (27*7+3)%26 = 10.
QByteArray Code(int i) {
  QByteArray code(3, 'A');
  code[0] = char('A' + i % 26);
  code[1] = char('A' + (i / 26) % 26);
  code[2] = char('A' + (i * 7 + 3) % 26);
  return code;
}

// Words are joined by single spaces with none leading or trailing; a count of 0 appends nothing.
void Words(QByteArray &out, TRandom &random, int count) {
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[random.Below(int(std::size(kWords)))];
  }
}

// Opens html and head but leaves head open; callers may add scripts before they append "</head>".
void Head(QByteArray &out) {
  out +=
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\n"
      "  \"http://www.w3.org/TR/html4/loose.dtd\">\n"
      "<html>\n<head>\n<title>Currency Converter - Finance</title>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
      "<meta name=\"description\" content=\"Convert currencies with live rates\">\n"
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"/css/finance.css\">\n"
      "<style type=\"text/css\">\n"
      "body { font-family: Arial, sans-serif; margin: 0 }\n"
      "td > a { color: #336; } .rate { text-align: right }\n"
      "</style>\n";
}

// Each line puts tag-like markup inside a JavaScript string next to a "<" comparison, within
// commented CDATA markers. The script body therefore holds text that looks like tags before its
// real end tag.
void Script(QByteArray &out, TRandom &random, int lines) {
  out += "<script type=\"text/javascript\">\n//<![CDATA[\n";
  for (int i = 0; i < lines; ++i) {
    out += "  var r" + QByteArray::number(i) + " = " + QByteArray::number(random.Below(100000)) +
           ";\n  if (r" + QByteArray::number(i) +
           " < 500 && w > 0) { document.write('<div class=\"ad\">' + r" + QByteArray::number(i) +
           " + '</div>'); }\n";
  }
  out += "//]]>\n</script>\n";
}

void Navigation(QByteArray &out, TRandom &random, int items) {
  out += "<div id=\"nav\" class=\"navigation\">\n<ul class=\"menu\">\n";
  for (int i = 0; i < items; ++i) {
    out += "  <li class=\"item\"><a href=\"/finance/";
    Words(out, random, 1);
    out += "?id=" + QByteArray::number(i) + "&amp;hl=en\" title=\"";
    Words(out, random, 2);
    out += "\">";
    Words(out, random, 2);
    out += "</a></li>\n";
  }
  out += "</ul>\n</div>\n";
}

// Only the first option is marked selected, and the id is the name plus "-list". Names repeat
// every 30 options while the codes stay distinct.
void Select(QByteArray &out, const char *name, int options) {
  out += "<select name=\"";
  out += name;
  out += "\" class=\"currency\" id=\"";
  out += name;
  out += "-list\">\n";
  for (int i = 0; i < options; ++i) {
    const QByteArray code = Code(i);
    out += "  <option value=\"" + code + "\"" + (i == 0 ? " selected" : "") + ">" +
           kCurrencyNames[i % int(std::size(kCurrencyNames))] + " (" + code + ")</option>\n";
  }
  out += "</select>\n";
}

// Cell, header and row end tags are left out and the class values are unquoted, so the reader must
// close cells and rows itself. A rate of 123456 from Below(200000) prints as "123.4560". A change
// of 437 from Below(500) prints as "4.37" after a "+" or "&minus;".
void RatesTable(QByteArray &out, TRandom &random, int rows) {
  out +=
      "<table class=\"rates\" cellpadding=\"2\" cellspacing=\"0\" border=\"0\">\n"
      "<tr><th>Currency<th>Code<th class=rate>Rate<th class=rate>Change\n";
  for (int i = 0; i < rows; ++i) {
    out += "<tr class=\"" + QByteArray(i % 2 ? "odd" : "even") +
           "\"><td><a href=\"/finance/q?s=" + Code(i) + "\">" +
           kCurrencyNames[i % int(std::size(kCurrencyNames))] + "</a>" + "<td>" + Code(i) +
           "<td class=rate>" + QByteArray::number(random.Below(200000) / 1000.0, 'f', 4) +
           "<td class=rate>" + (random.Below(2) ? "+" : "&minus;") +
           QByteArray::number(random.Below(500) / 100.0, 'f', 2) + "&nbsp;%\n";
  }
  out += "</table>\n";
}

// Each block starts with a comment and mixes inline tags, named references, and the euro sign
// written as both a decimal and a hex reference. The day runs from 1 to 28.
void Paragraphs(QByteArray &out, TRandom &random, int count) {
  for (int i = 0; i < count; ++i) {
    out += "<!-- block " + QByteArray::number(i) + " -->\n<div class=\"news\"><p>";
    Words(out, random, 12);
    out += " &mdash; <b>";
    Words(out, random, 2);
    out += "</b> &amp; <i>";
    Words(out, random, 3);
    out += "</i>.&nbsp;";
    Words(out, random, 8);
    out += " &copy;&nbsp;2024 &#8364; &#x20AC;<br>\n<span class=\"date\">";
    out += QByteArray::number(1 + random.Below(28)) + "&nbsp;Jun</span></p></div>\n";
  }
}

// The scale multiplies every part. At 5, as the list page uses, this gives 40 links, 125 rate
// rows, 150 paragraphs and 30 script lines. The converter form with its two selects of 170 options
// appears only when withForm is set.
void Body(QByteArray &out, TRandom &random, int scale, bool withForm) {
  Navigation(out, random, 8 * scale);
  if (withForm) {
    out +=
        "<div id=\"converter\"><form action=\"/finance/converter\" method=\"get\">\n"
        "<table><tr><td>Amount:<td><input type=\"text\" name=\"a\" value=\"1\" size=\"10\">\n"
        "<tr><td>From:<td>";
    Select(out, "from", 170);
    out += "<tr><td>To:<td>";
    Select(out, "to", 170);
    out += "<tr><td colspan=2><input type=\"submit\" value=\"Convert\"></table>\n</form></div>\n";
  }
  RatesTable(out, random, 25 * scale);
  Paragraphs(out, random, 30 * scale);
  Script(out, random, 6 * scale);
}

}  // namespace

QByteArray ListPage() {
  TRandom random;
  QByteArray page;
  Head(page);
  // Ninety script lines sit in the head before the body, on top of the six per scale unit at the
  // end of the body.
  Script(page, random, 90);
  page += "</head>\n<body>\n";
  Body(page, random, 5, true);
  page +=
      "<div id=\"footer\">&copy; 2024 Finance &middot; <a href=\"/terms\">Terms</a></div>\n"
      "</body>\n</html>\n";
  return page;
}

QByteArray LargePage() {
  TRandom random;
  QByteArray page;
  Head(page);
  page += "</head>\n<body>\n";
  bool first = true;
  // The loop checks the size only between bodies, so the page ends past 5,000,000 bytes by up to
  // one Body. Only the first Body carries the form. The generator carries on from body to body, so
  // the blocks do not repeat.
  while (page.size() < 5 * 1000 * 1000) {
    Body(page, random, 4, first);
    first = false;
  }
  page += "</body>\n</html>\n";
  return page;
}

std::vector<TPathologicalPage> PathologicalPages() {
  constexpr int kSize = 1000 * 1000;
  // Whole pieces are appended until the size reaches kSize, so each page is at least 1,000,000
  // bytes and goes over by less than one piece.
  const auto repeat = [](QByteArrayView piece) {
    QByteArray page;
    while (page.size() < kSize) page += piece;
    return page;
  };
  std::vector<TPathologicalPage> pages;
  pages.push_back({"deep-nesting", repeat("<div>")});
  {
    QByteArray page;
    // A depth of 83,333 gives 499,998 bytes of "<span>" and 583,331 bytes of "</span>", about 1.08
    // MB in all.
    const int depth = kSize / 2 / 6;
    for (int i = 0; i < depth; ++i) page += "<span>";
    page += "x";
    for (int i = 0; i < depth; ++i) page += "</span>";
    pages.push_back({"deep-nesting-closed", page});
  }
  {
    QByteArray page = "<p";
    // Attribute names a0, a1, a2 and so on are all distinct, which the next page contrasts with
    // one name repeated.
    for (int i = 0; page.size() < kSize; ++i) page += " a" + QByteArray::number(i) + "=v";
    pages.push_back({"many-attributes", page + ">x</p>"});
  }
  {
    QByteArray page = "<p";
    while (page.size() < kSize) page += " id=1";
    pages.push_back({"same-name-repeated", page + ">x</p>"});
  }
  pages.push_back({"unclosed-inline", repeat("<b>x")});
  // Every tag here is one whose start ends an element already open, so the page is a long run of
  // implied end tags.
  pages.push_back({"unclosed-end-rules", repeat("<p>x<li>y<td>z<option>o")});
  {
    QByteArray page = repeat("<div>");
    // The page is cut to 500,000 bytes, exactly 100,000 whole "<div>" tags. It then grows with
    // about 71,429 "</span>" tags that match no open element.
    page.truncate(kSize / 2 / 5 * 5);
    while (page.size() < kSize) page += "</span>";
    pages.push_back({"stray-end-tags", page});
  }
  pages.push_back({"long-text", "<p>" + repeat("0123456789 abcdefghij ")});
  // Valid references in three forms are mixed with an unknown name, "&bogus", and a bare ampersand
  // in "R&D".
  pages.push_back({"many-references", "<p>" + repeat("&eacute;&#233;&#xE9;&bogus R&D ")});
  pages.push_back({"long-attribute-value", "<p title=\"" + repeat("abcdefghij") + "\">x</p>"});
  // The piece contains "</scrip" but never the full end tag, so the script stays open to the end
  // of the input.
  pages.push_back({"unclosed-script", "<script>" + repeat("if (a<b) x = '</scrip';\n")});
  // Each "<" is followed by a space or by another "<", never by a tag name.
  pages.push_back({"stray-less-than", repeat("a < b << c ")});
  return pages;
}

}  // namespace benchpages
