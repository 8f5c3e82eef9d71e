/*
 * Builds pages by repeating a piece many times and checks that reading them finishes with the
 * expected tree shape, counts and attribute order. The cases cover depth from a million nested
 * elements, long runs of siblings closed by the end rules, a tag with a hundred thousand
 * attributes or the same name repeated, long text and references, and markup that is cut off at
 * the end of the page.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/html/htmldocument.h"

// Pages whose depth or size comes from the page: the reader and the model
// must answer them without recursion (a stack overflow would crash here) and
// with the right result.
namespace {

// The full size is reserved up front; for example, "<div>" repeated a million times needs five
// million bytes, so the loop never has to reallocate.
QByteArray Repeat(QByteArrayView piece, int times) {
  QByteArray page;
  page.reserve(piece.size() * times);
  for (int i = 0; i < times; ++i) page.append(piece);
  return page;
}

TEST(Robustness, AMillionNestedElements) {
  constexpr int kDepth = 1000000;
  {
    THTMLDocument document;
    // The text x sits inside the innermost div, and every div is then closed, so y becomes a
    // second top-level node.
    ReadHTMLFile(document, Repeat("<div>", kDepth) + "x" + Repeat("</div>", kDepth) + "y");
    ASSERT_EQ(document.ChildCount(), 2);
    const TDOMNode *outer = document.Child(0);
    // Getting this text means walking the tree all the way down to the innermost div.
    EXPECT_EQ(outer->TextContent(), "x");
    EXPECT_EQ(document.GetElementsByTagName(u"div").size(), std::size_t(kDepth));
    const TDOMNode *node = outer;
    int depth = 1;
    // The walk follows the single element child at each level. It stops at the innermost div,
    // whose only child is the text x, and the count starts at 1 for the outer div.
    while (node->ChildCount() == 1 && node->Child(0)->IsElement()) {
      node = node->Child(0);
      ++depth;
    }
    EXPECT_EQ(depth, kDepth);
  }
  {
    // Never ended: everything is ended at the end of the page.
    THTMLDocument document;
    // Each b opens inside the one before it, so the outer b's text holds one a per level, a
    // million in all.
    ReadHTMLFile(document, Repeat("<b>a", kDepth));
    ASSERT_EQ(document.ChildCount(), 1);
    EXPECT_EQ(document.Child(0)->TextContent().size(), kDepth);
  }
}

// Each li ends the one before it, and each p ends the previous p, so they stay siblings instead of
// nesting. The document's children are the ul, the empty p and then one p for each repetition,
// which gives 2 plus kCount.
TEST(Robustness, ElementsEndedByTheEndRulesStaySiblings) {
  constexpr int kCount = 100000;
  THTMLDocument document;
  ReadHTMLFile(document, "<ul>" + Repeat("<li>x", kCount) + "</ul><p>" + Repeat("<p>y", kCount));
  ASSERT_EQ(document.ChildCount(), 1 + 1 + kCount);
  EXPECT_EQ(document.Child(0)->ChildCount(), kCount);
  EXPECT_EQ(document.Child(0)->Child(kCount - 1)->TextContent(), "x");
}

TEST(Robustness, ATagWithAHundredThousandAttributes) {
  constexpr int kCount = 100000;
  QByteArray page = "<p";
  // The attributes are written in descending order, from a99999 down to a0, so the sorted order
  // cannot come from the order in the page.
  for (int i = kCount - 1; i >= 0; --i)
    page += " a" + QByteArray::number(i) + "=v" + QByteArray::number(i);
  page += ">x</p>";
  THTMLDocument document;
  ReadHTMLFile(document, page);
  const TDOMAttributes *attributes = document.Child(0)->Attributes();
  ASSERT_EQ(attributes->Count(), kCount);
  // By length, then by code units: a0 .. a9, a10 .. a99, ...
  EXPECT_EQ(attributes->Item(0)->Name(), "a0");
  EXPECT_EQ(attributes->Item(9)->Name(), "a9");
  EXPECT_EQ(attributes->Item(10)->Name(), "a10");
  EXPECT_EQ(attributes->Item(10)->Value(), "v10");
  EXPECT_EQ(attributes->Item(kCount - 1)->Name(), "a99999");
  for (int i = 1; i < kCount; ++i) {
    const QString &a = attributes->Item(i - 1)->Name(), &b = attributes->Item(i)->Name();
    // Every neighbouring pair must be strictly ordered, first by length and then by code units.
    ASSERT_TRUE(a.size() < b.size() || (a.size() == b.size() && a < b)) << i;
  }
}

TEST(Robustness, TheSameNameAHundredThousandTimes) {
  constexpr int kCount = 100000;
  QByteArray page = "<p";
  // Odd indexes write ID and even indexes write id. Both are lower-cased because each has a value,
  // so they count as one name, and the last value, 99999, wins.
  for (int i = 0; i < kCount; ++i) page += (i % 2 ? " ID=" : " id=") + QByteArray::number(i);
  page += " other>x</p>";
  THTMLDocument document;
  ReadHTMLFile(document, page);
  const TDOMAttributes *attributes = document.Child(0)->Attributes();
  // Only two attributes remain: the merged id, and the bare other, which sorts after it because it
  // is longer.
  ASSERT_EQ(attributes->Count(), 2);
  EXPECT_EQ(attributes->Item(0)->Name(), "id");
  EXPECT_EQ(attributes->Item(0)->Value(), QString::number(kCount - 1));
  EXPECT_EQ(attributes->Item(1)->Name(), "other");
}

TEST(Robustness, LongTextsAndManyReferences) {
  constexpr int kCount = 200000;
  THTMLDocument document;
  ReadHTMLFile(document, "<p>" + Repeat("&eacute;&#65;&x&", kCount) + "</p><p>" +
                             Repeat("0123456789", kCount) + "<script>" + Repeat("<", kCount));
  ASSERT_EQ(document.ChildCount(), 2);
  // Each piece decodes to é and A, then &x with a semicolon added because x is not a known
  // reference, then a lone & that is followed by the next piece's ampersand.
  EXPECT_EQ(document.Child(0)->TextContent(),
            QStringView(u"\u00E9A&x;&").toString().repeated(kCount));
  // The script is a child of the second p and holds every < as text, so the p's text is the ten
  // digits per piece plus one character per <.
  EXPECT_EQ(document.Child(1)->TextContent().size(), 10 * kCount + kCount);
}

TEST(Robustness, UnendedMarkupRunsToTheEnd) {
  // Each page stops in the middle of some markup; the test checks only that reading does not
  // throw, not which tree results.
  for (QByteArrayView page : {"<p a=\"x", "<!-- x", "<![CDATA[ x", "<!DOCTYPE", "</p", "<p",
                              "<script>x</scr", "<a b c d", "<"}) {
    SCOPED_TRACE(page.data());
    THTMLDocument document;
    EXPECT_NO_THROW(ReadHTMLFile(document, page));
  }
}

}  // namespace
