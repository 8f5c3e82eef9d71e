/*
 * Checks the helpers that read a rates page and build request URLs, mostly as tables of pages
 * paired with the outcome each should give. ApplyListRules repeats what the list load does. From
 * the page's selection elements, it fills the source list from the first and the target list from
 * the second, each only when there are at least two and that element passes its own rule. Entries
 * turns every child into a text and an optional code. Other tables feed raw page bytes to
 * ResultText and strings to ConversionURL and ListURL.
 */
#include "protocol/ratepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/html/htmldocument.h"

namespace {

// Defaulted equality lets EXPECT_EQ compare whole vectors of entries, optional codes included.
struct TEntry {
  QString Text;
  std::optional<QString> Code;
  bool operator==(const TEntry &) const = default;
};

// GoogleTest finds this through argument-dependent lookup to print entries in failure messages; a
// missing code prints as no code.
void PrintTo(const TEntry &entry, std::ostream *out) {
  *out << '{' << testing::PrintToString(entry.Text.toStdString()) << ", "
       << (entry.Code ? testing::PrintToString(entry.Code->toStdString()) : "no code") << '}';
}

// What the list load takes from a page: for each list, whether its element
// matches, and the entries it would get.
struct TListOutcome {
  // nullopt when the list is not filled; an empty vector when the element matched but has no
  // children.
  std::optional<std::vector<TEntry>> Source;
  std::optional<std::vector<TEntry>> Target;
};

std::vector<TEntry> Entries(const TDOMElement &element) {
  std::vector<TEntry> entries;
  // Every child counts, text nodes as well as options, so a word between two options gives an
  // entry with no code.
  for (int i = 0; i < element.ChildCount(); ++i)
    entries.push_back(
        {tavolen::EntryText(*element.Child(i)), tavolen::CurrencyCode(*element.Child(i))});
  return entries;
}

TListOutcome ApplyListRules(const THTMLDocument &page) {
  const auto selects = tavolen::SelectionElements(page);
  TListOutcome outcome;
  // Both checks need two elements, and the target check does not depend on the source result; for
  // example, a lone matching select fills neither list.
  if (selects.size() >= 2 && tavolen::MatchesSourceList(*selects[0]))
    outcome.Source = Entries(*selects[0]);
  if (selects.size() >= 2 && tavolen::MatchesTargetList(*selects[1]))
    outcome.Target = Entries(*selects[1]);
  return outcome;
}

// The entries kToList yields, reused as the expected target in most cases.
const std::vector<TEntry> kUsdEur = {{"US Dollar", "USD"}, {"Euro", "EUR"}};
constexpr const char *kToList =
    "<select name=to><option value=USD>US Dollar<option value=EUR>Euro</select>";

struct TListCase {
  const char *Name;
  std::string Page;
  std::optional<std::vector<TEntry>> Source, Target;  // nullopt: the list is not filled
};

// These pages pin down the rules. Names match with only A to Z case folded. A select with an id is
// not matched by name in either attribute order, while one with a class is. The code is a child's
// first attribute whatever its name, kept as written. An optgroup is one entry with its label as
// code and its options' texts joined. Options without end tags keep the following line break.
// References in texts are decoded, and unknown ones come back with a semicolon.
const TListCase kListCases[] = {
    {"both lists",
     std::string("<select name=from><option value=USD>US Dollar<option value=EUR>Euro</select>") +
         kToList,
     kUsdEur, kUsdEur},
    {"a single select that would match", "<select name=from><option value=USD>US Dollar</select>",
     std::nullopt, std::nullopt},
    {"no select at all", "<p>down for maintenance</p>", std::nullopt, std::nullopt},
    {"upper-case names and values",
     "<SELECT NAME=FROM><OPTION VALUE=USD>US Dollar</OPTION></SELECT>"
     "<Select Name=To><Option Value=EUR>Euro</Option></Select>",
     std::vector<TEntry>{{"US Dollar", "USD"}}, std::vector<TEntry>{{"Euro", "EUR"}}},
    {"id comes before name",
     std::string("<select id=f name=from><option value=USD>US Dollar</select>") + kToList,
     std::nullopt, kUsdEur},
    {"id comes before name, written after it",
     std::string("<select name=from id=f><option>A</select>") + kToList, std::nullopt, kUsdEur},
    {"name comes before class",
     std::string("<select class=big name=From><option value=USD>US Dollar</select>") + kToList,
     std::vector<TEntry>{{"US Dollar", "USD"}}, kUsdEur},
    {"a select without attributes leaves its list alone",
     std::string("<select><option value=USD>US Dollar</select>") + kToList, std::nullopt, kUsdEur},
    {"the target list is tested whatever the source list gave",
     "<select name=from><option value=X>x</select><select><option value=Y>y</select>",
     std::vector<TEntry>{{"x", "X"}}, std::nullopt},
    {"a value that differs in anything but A to Z case",
     "<select name=\" from\"><option>A</select><select name=\"to \"><option>B</select>",
     std::nullopt, std::nullopt},
    {"a matched select without children", std::string("<select name=from></select>") + kToList,
     std::vector<TEntry>{}, kUsdEur},
    {"options with end tags, line breaks and indentation",
     std::string("<select name=from>\n  <option value=USD>US Dollar</option>\n  <option "
                 "value=EUR>Euro</option>\n</select>") +
         kToList,
     kUsdEur, kUsdEur},
    {"options without end tags keep the line break",
     std::string(
         "<select name=from>\n<option value=USD>US Dollar\n<option value=EUR>Euro\n</select>") +
         kToList,
     std::vector<TEntry>{{"US Dollar\n", "USD"}, {"Euro\n", "EUR"}}, kUsdEur},
    {"a word beside the options is an entry without a code",
     std::string("<select name=from><option value=USD>US Dollar</option> or \n<option "
                 "value=EUR>Euro</select>") +
         kToList,
     std::vector<TEntry>{{"US Dollar", "USD"}, {" or \n", std::nullopt}, {"Euro", "EUR"}}, kUsdEur},
    {"the code is the first attribute: id before value",
     std::string("<select name=from><option value=USD id=u>US Dollar<option>none</select>") +
         kToList,
     std::vector<TEntry>{{"US Dollar", "u"}, {"none", std::nullopt}}, kUsdEur},
    {"a code written with a reference goes out as written",
     std::string("<select name=from><option value=\"A&amp;B\">A&amp;B</select>") + kToList,
     std::vector<TEntry>{{"A&B", "A&amp;B"}}, kUsdEur},
    {"whitespace after a br in an optgroup is one blank",
     std::string("<select name=from><optgroup label=g><option value=a>A</option><br>\n"
                 "<option value=b>B</optgroup></select>") +
         kToList,
     std::vector<TEntry>{{"A B", "g"}}, kUsdEur},
    {"an optgroup is one entry with the text of the group",
     std::string("<select name=from><optgroup label=Europe><option value=EUR>Euro<option "
                 "value=CHF>Franc</optgroup></select>") +
         kToList,
     std::vector<TEntry>{{"EuroFranc", "Europe"}}, kUsdEur},
    {"references in option texts",
     std::string(
         "<select name=from><option value=x>caf&eacute; &#233;&#xE9; &bogus R&D x</select>") +
         kToList,
     std::vector<TEntry>{{QStringLiteral("caf\u00E9 \u00E9\u00E9 &bogus; R&D; x"), "x"}}, kUsdEur},
    {"a UTF-8 page with an invalid byte",
     std::string("<select name=from><option value=\"caf\xC3\xA9\">caf\xC3\xA9\xFF</select>") +
         kToList,
     std::vector<TEntry>{{QStringLiteral("caf\u00E9\uFFFD"), QStringLiteral("caf\u00E9")}},
     kUsdEur},
};

TEST(ListRules, TableOfPages) {
  for (const TListCase &c : kListCases) {
    SCOPED_TRACE(c.Name);
    THTMLDocument page;
    // ASSERT_NO_THROW ends the whole loop at the first page that fails to parse; the length is
    // taken from the string itself.
    ASSERT_NO_THROW(ReadHTMLFile(page, QByteArrayView(c.Page.data(), qsizetype(c.Page.size()))));
    const TListOutcome outcome = ApplyListRules(page);
    EXPECT_EQ(outcome.Source, c.Source);
    EXPECT_EQ(outcome.Target, c.Target);
  }
}

TEST(ListRules, ACodeGoesOutAsThePageGaveIt) {
  THTMLDocument page;
  ReadHTMLFile(page,
               "<select name=from><option value=\"caf\xC3\xA9&=#?/ x\">a</select>"
               "<select name=to><option value=EUR>b</select>");
  // Indexes 0 and 1 rely on the page above holding two select elements.
  const auto selects = tavolen::SelectionElements(page);
  const auto from = tavolen::CurrencyCode(*selects[0]->Child(0));
  const auto to = tavolen::CurrencyCode(*selects[1]->Child(0));
  ASSERT_TRUE(from && to);
  // The code taken from the page goes into the URL byte for byte, with no escaping of &, =, #, ?,
  // / or spaces.
  EXPECT_EQ(
      tavolen::ConversionURL("rates.example", "1", *from, *to),
      QByteArray("http://rates.example/finance/converter?a=1&from=caf\xC3\xA9&=#?/ x&to=EUR"));
}

TEST(URLs, ListAndConversionURLs) {
  EXPECT_EQ(tavolen::ListURL("rates.example"), "http://rates.example/finance/converter");
  EXPECT_EQ(tavolen::ListURL("127.0.0.1:8080"), "http://127.0.0.1:8080/finance/converter");
  // ConversionURL appends a, from and to in that order without URL-encoding; text goes through the
  // code page, where a lone surrogate becomes ?, and empty codes leave empty parameters.
  const struct {
    const char *Name;
    QString Amount, From, To;
    QByteArray URL;
  } cases[] = {
      {"plain", "2.5", "USD", "EUR", "http://h/finance/converter?a=2.5&from=USD&to=EUR"},
      {"nothing is URL-encoded", "1E-7", "a&b=c", "#?/ %",
       "http://h/finance/converter?a=1E-7&from=a&b=c&to=#?/ %"},
      {"non-ASCII through the code page", "1", QStringLiteral("\u20AC"), "x",
       "http://h/finance/converter?a=1&from=\xE2\x82\xAC&to=x"},
      {"a lone surrogate becomes ?", "1", QString(QChar(0xD800)), "x",
       "http://h/finance/converter?a=1&from=?&to=x"},
      {"empty codes", "1", "", "", "http://h/finance/converter?a=1&from=&to="},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(tavolen::ConversionURL("h", c.Amount, c.From, c.To), c.URL);
  }
}

// Writes count minus one filler divs and then one holding last, so last lands in div number count;
// for example, Divs(3, "z") gives <div>d1</div><div>d2</div><div>z</div>.
std::string Divs(int count, const std::string &last) {
  std::string page;
  for (int i = 1; i < count; ++i) page += "<div>d" + std::to_string(i) + "</div>";
  return page + "<div>" + last + "</div>";
}

struct TResultCase {
  const char *Name;
  std::string Page;
  std::optional<QString> Result;
};

// ResultText takes the sixth div in start-tag order with all its text, nested elements included.
// It keeps what follows the first = and trims whitespace, control characters included, from both
// ends. With fewer than six divs, or divs only inside a script or comment, it gives nullopt. In
// the nested case the divs open as a, b, c, d, e and then the sixth, so its text is = inner 6, and
// tail belongs to the fifth.
const TResultCase kResultCases[] = {
    {"the text after the first =, trimmed", Divs(6, "1 US dollar = 0.74 Euro\n"), "0.74 Euro"},
    {"two = signs", Divs(6, "1 USD = 0.74 EUR = x"), "0.74 EUR = x"},
    {"no = gives the whole text, trimmed", Divs(6, " \t0.74 Euro\r\n"), "0.74 Euro"},
    {"only whitespace after = empties the box", Divs(6, "1 USD =  \n\t"), ""},
    {"control characters count as whitespace", Divs(6, "=\x01 a b \x1F"), "a b"},
    {"non-ASCII at the ends is kept", Divs(6, "= \xC3\xA9 \xE2\x82\xAC"),
     QStringLiteral("\u00E9 \u20AC")},
    {"a named reference in the result", Divs(6, "= 0.74 &euro;"), QStringLiteral("0.74 \u20AC")},
    {"an invalid byte shows as U+FFFD", Divs(6, "= 0.74 \xFF"), QStringLiteral("0.74 \uFFFD")},
    {"a reference to half a pair is U+FFFD, not the code page's ?", Divs(6, "= a&#xD800;b&#xDC00;"),
     QStringLiteral("a\uFFFDb\uFFFD")},
    {"a low half before a pair", Divs(6, "= &#xDC00;&#xD83D;&#xDE00;"),
     QStringLiteral("\uFFFD\U0001F600")},
    {"a pair from two references stays", Divs(6, "= &#xD83D;&#xDE00; x"),
     QStringLiteral("\U0001F600 x")},
    {"fewer than six divs", Divs(5, "= 1"), std::nullopt},
    {"no div at all", "<p>= 1</p>", std::nullopt},
    {"nested divs count in start-tag order",
     "<div>a<div>b<div>c</div></div></div><div>d<div>e<div>= inner <b>6</b></div> tail</div></div>",
     "inner 6"},
    {"the sixth div's text includes nested elements",
     Divs(5, "x") + "<div>1 USD <span>=</span> <div>0.74</div> EUR</div>", "0.74 EUR"},
    {"a line break after a br is one blank",
     Divs(5, "x") + "<div>1 USD = 0.74<br>\n   <span>EUR</span></div>", "0.74 EUR"},
    {"a div inside a script is not counted",
     Divs(5, "x") + "<script>document.write('<div>= no</div>')</script>", std::nullopt},
    {"a div inside a comment is not counted", Divs(5, "x") + "<!-- <div>= no</div> -->",
     std::nullopt},
};

TEST(ResultRule, TableOfPages) {
  for (const TResultCase &c : kResultCases) {
    SCOPED_TRACE(c.Name);
    std::optional<QString> result;
    ASSERT_NO_THROW(
        result = tavolen::ResultText(QByteArrayView(c.Page.data(), qsizetype(c.Page.size()))));
    EXPECT_EQ(result, c.Result);
  }
}

TEST(ResultRule, APageTheReaderCannotReadThrows) {
  // One page begins with an XML declaration and the other holds a tag starting with a digit;
  // ResultText must throw EDOMError for both.
  for (const char *page : {"<?xml version=\"1.0\"?><div>=1</div>", "<div>a</div><9>"}) {
    SCOPED_TRACE(page);
    EXPECT_THROW(
        {
          try {
            tavolen::ResultText(page);
          } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "EDOMError in DOMDocument.CreateElement");
            throw;
          }
        },
        EDOMError);
  }
}

}  // namespace
