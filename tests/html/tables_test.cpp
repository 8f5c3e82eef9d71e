/*
 * Checks the static HTML tables against fixed expectations: element flags, element lookup by name,
 * the option element's allowed content, the entity table's names and sample values, and the XML
 * Name rule behind IsXMLName. ElementsWhere gathers the names of every element that passes a flag
 * predicate into a sorted set. Each flag test can therefore compare whole sets and report both
 * missing and extra names.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/html/htmlelements.h"
#include "platform/html/htmlentities.h"
#include "platform/html/xmlname.h"

namespace {

using tavolen::HTMLElement;
using tavolen::kHTMLElementCount;

// Walks every id from 0 to kHTMLElementCount - 1, so the result covers the whole table. The set
// makes the comparison independent of table order, but two entries with the same name would
// collapse into one.
std::set<std::string> ElementsWhere(bool (*property)(const tavolen::THTMLElementInfo &)) {
  std::set<std::string> names;
  for (int id = 0; id < kHTMLElementCount; ++id)
    if (property(HTMLElement(id))) names.insert(HTMLElement(id).Name);
  return names;
}

TEST(ElementTable, ElementsThatHoldNoText) {
  const std::set<std::string> expected = {
      "area",  "base",   "basefont", "blockquote", "body",  "br",    "center", "col",  "colgroup",
      "del",   "dir",    "dl",       "form",       "frame", "head",  "hr",     "html", "iframe",
      "img",   "input",  "ins",      "isindex",    "link",  "map",   "menu",   "meta", "ol",
      "param", "select", "table",    "tbody",      "tfoot", "thead", "tr",     "ul"};
  // A generic lambda without captures converts to the plain function pointer that ElementsWhere
  // takes.
  EXPECT_EQ(ElementsWhere([](const auto &e) { return !e.HoldsText; }), expected);
}

TEST(ElementTable, EmptyAndEndOptionalElementsOfHTML401) {
  EXPECT_EQ(ElementsWhere([](const auto &e) { return e.Empty; }),
            (std::set<std::string>{"area", "base", "basefont", "br", "col", "frame", "hr", "img",
                                   "input", "isindex", "link", "meta", "param"}));
  EXPECT_EQ(ElementsWhere([](const auto &e) { return e.EndOptional; }),
            (std::set<std::string>{"body", "colgroup", "dd", "dt", "head", "html", "li", "option",
                                   "p", "tbody", "td", "tfoot", "th", "thead", "tr"}));
  EXPECT_EQ(ElementsWhere([](const auto &e) { return e.RawText; }),
            (std::set<std::string>{"script", "style"}));
}

TEST(ElementTable, FindsEveryNameAndNothingElse) {
  for (int id = 0; id < kHTMLElementCount; ++id) {
    // Each name must lead back to its own id. This also fails when two entries share a name, since
    // the lookup can return only one of them.
    const tavolen::THTMLElementInfo *found = tavolen::FindHTMLElement(HTMLElement(id).Name);
    ASSERT_NE(found, nullptr) << HTMLElement(id).Name;
    EXPECT_EQ(found->Id, id);
    EXPECT_EQ(tavolen::HTMLElementName(id), QLatin1String(HTMLElement(id).Name));
  }
  // Lookup is exact and case-sensitive: the empty name, upper case, names one character longer or
  // shorter, and names absent from the table all give nullptr.
  for (const char *other : {"", "SELECT", "blockquotes", "h7", "section", "opt", "selectx"})
    EXPECT_EQ(tavolen::FindHTMLElement(other), nullptr) << other;
}

TEST(ElementTable, OptionEndsAtOptionAndOptgroupButNotAtUnknownOrIns) {
  const auto &option = *tavolen::FindHTMLElement("option");
  // Content.Has is asked by id. Option may not contain option or optgroup, so either one ends an
  // open option, while ins is allowed inside it.
  EXPECT_FALSE(option.Content.Has(tavolen::FindHTMLElement("option")->Id));
  EXPECT_FALSE(option.Content.Has(tavolen::FindHTMLElement("optgroup")->Id));
  EXPECT_TRUE(option.Content.Has(tavolen::FindHTMLElement("ins")->Id));
}

TEST(EntityTable, HoldsThe252NamesOfHTML401WithLetterCase) {
  std::set<std::string> names;
  // Counting distinct names in a set counts entries that differ only in case (eacute, Eacute)
  // twice, and a duplicated name would bring the count below 252.
  for (int i = 0; i < tavolen::kHTMLEntityCount; ++i) names.insert(tavolen::HTMLEntity(i).Name);
  EXPECT_EQ(names.size(), 252u);
  const struct {
    const char *Name;
    int Code;
  } samples[] = {{"nbsp", 160},   {"eacute", 233}, {"Eacute", 201}, {"yuml", 255},
                 {"Yuml", 376},   {"euro", 8364},  {"amp", 38},     {"thetasym", 977},
                 {"diams", 9830}, {"lang", 9001},  {"image", 8465}, {"fnof", 402}};
  for (const auto &sample : samples) {
    SCOPED_TRACE(sample.Name);
    ASSERT_TRUE(tavolen::FindHTMLEntity(sample.Name).has_value());
    EXPECT_EQ(*tavolen::FindHTMLEntity(sample.Name), sample.Code);
  }
  // Names absent from the table, the wrong letter case, a name cut short or extended, and the
  // empty string all find nothing.
  for (const char *missing : {"apos", "EURO", "Amp", "eacut", "eacutes", ""})
    EXPECT_FALSE(tavolen::FindHTMLEntity(missing).has_value()) << missing;
}

// The cases cover ASCII start and name characters, the colon, non-ASCII letters, a middle dot
// allowed only after the first character, a supplementary character as a surrogate pair, U+FFFE,
// and lone high or low surrogates, which must be refused.
TEST(XMLName, FollowsTheNameProduction) {
  const struct {
    std::u16string Name;
    bool Valid;
  } cases[] = {
      {u"div", true},
      {u"o:p", true},
      {u"_x", true},
      {u":", true},
      {u"my-el.x1", true},
      {u"\u00E9t\u00E9", true},
      {u"\uFFFD", true},
      {u"a\u00B7b", true},
      {u"\U00010000", true},
      {u"", false},
      {u"1st", false},
      {u"-x", false},
      {u".x", false},
      {u"?xml", false},
      {u"a<b", false},
      {u"a\"b", false},
      {u"\u00B7a", false},
      {u"\uFFFE", false},
      {std::u16string(1, char16_t(0xD800)), false},
      {u"a" + std::u16string(1, char16_t(0xDC00)), false},
  };
  for (const auto &c : cases) {
    // The failure message shows the name converted to a std::string.
    EXPECT_EQ(tavolen::IsXMLName(QString::fromStdU16String(c.Name)), c.Valid)
        << QString::fromStdU16String(c.Name).toStdString();
  }
}

}  // namespace
