/*
 * Checks the tree that ReadHTMLFile builds by comparing DumpDocument output with an expected
 * string. A table of pages runs as a parameterized suite, one test per page. A second table checks
 * that a bad tag throws EDOMError and that the document keeps only what was read before it. The
 * remaining tests cover the lookup by tag name, the DOM-style accessors, how an option is ended
 * and reading twice into the same document.
 */
#include <gtest/gtest.h>

#include "htmldump.h"
#include "platform/html/htmldocument.h"

namespace {

// One page and the tree expected from it; Name is shown only through the scoped trace and the
// case's position.
struct TPageCase {
  const char *Name;
  const char *Page;
  const char *Tree;  // DumpDocument of what the reader builds
};

// Each page stands for one rule of the page model that the list and result
// rules rest on.
const TPageCase kPages[] = {
    {"upper-case names are lower-cased, values are not",
     "<SELECT NAME=\"From\"><OPTION VALUE=USD>US Dollar</OPTION></SELECT>",
     R"(select[name="From"](option[value="USD"]("US Dollar")))"},
    {"name before class", "<select class=c name=from></select>",
     R"(select[name="from" class="c"])"},
    {"id before name, written first", "<select id=s name=from></select>",
     R"(select[id="s" name="from"])"},
    {"id before name, written last", "<select name=from id=s></select>",
     R"(select[id="s" name="from"])"},
    {"href before name", "<a name=n href=h>x</a>", R"(a[href="h" name="n"]("x"))"},
    {"an attribute without = keeps its letter case and has no value", "<p bar=1 Foo>x</p>",
     R"(p[Foo="" bar="1"]("x"))"},
    {"a written name and a bare name of other case are two attributes", "<p Foo=1 FOO>x</p>",
     R"(p[FOO="" foo="1"]("x"))"},
    {"an = with nothing after it gives an empty value", "<p a= >x</p>", R"(p[a=""]("x"))"},
    {"a name given twice keeps the later value", "<p id=a ID=\"b\" id='c'>x</p>",
     R"(p[id="c"]("x"))"},
    {"quoted and unquoted values", "<p a=\"x y\" b='q\"r' c=u/v d = \"w\" e=\"l1\nl2\">x</p>",
     R"(p[a="x y" b="q\"r" c="u/v" d="w" e="l1\nl2"]("x"))"},
    {"references in values stay as written", "<option value=\"&amp;x&#65;\">A</option>",
     R"(option[value="&amp;x&#65;"]("A"))"},
    {"named, decimal and hexadecimal references",
     "<p>caf&eacute; &#233; &#xE9; &#X41; &lt;&gt;&quot;</p>", R"(p("café é é A <>\""))"},
    {"a number past 65535 is taken modulo 65536", "<p>&#65601;&#x10041;</p>", R"(p("AA"))"},
    {"a reference that gives nothing gets its semicolon",
     "<p>&foo; &apos; &#12a; &#x; &Eacute &EAcute;</p>",
     R"(p("&foo; &apos; &#12a; &#x; É &EAcute;"))"},
    {"references and other bytes after long ASCII runs",
     "<p>0123456789&amp;0123456789caf\xC3\xA9 0123456789&#65;01234567\xFF</p>",
     "p(\"0123456789&0123456789caf\xC3\xA9 0123456789A01234567\xEF\xBF\xBD\")"},
    {"R&D followed by a blank", "<p>R&D x</p>", R"(p("R&D; x"))"},
    {"a reference ends at a character outside letters, digits and #", "<p>&amp-&copy.</p>",
     R"(p("&-©."))"},
    {"a lone ampersand is text", "<p>Tom & Jerry &</p>", R"(p("Tom & Jerry &"))"},
    {"whitespace between options with end tags gives no node",
     "<select name=from>\n  <option value=a>A</option>\n  <option value=b>B</option>\n</select>",
     R"(select[name="from"](option[value="a"]("A"),option[value="b"]("B")))"},
    {"options without end tags keep their line break",
     "<select name=from>\n<option value=a>A\n<option value=b>B\n</select>",
     R"(select[name="from"](option[value="a"]("A\n"),option[value="b"]("B\n")))"},
    {"an optgroup ends an option and holds its own",
     "<select><option>A<optgroup label=g><option>B<option>C</optgroup></select>",
     R"(select(option("A"),optgroup[label="g"](option("B"),option("C"))))"},
    {"a word inside select is a node with its whitespace",
     "<select>\n<option>A</option> word\n<option>B</option>\n</select>",
     R"(select(option("A")," word\n",option("B")))"},
    {"whitespace stays inside pre and unknown elements",
     "<table>\n<pre>  </pre>\n<foo> \n</foo>\n</table>", R"(table(pre("  "),foo(" \n")))"},
    {"whitespace stays as written where text is held", "<div> <b>x</b>\r\n</div>",
     R"(div(" ",b("x"),"\r\n"))"},
    {"whitespace outside every element is dropped", " \n<p>x</p>\n", R"(p("x"))"},
    {"script and style hold text only",
     "<script type=t>if (a<b) document.write(\"<div>&amp;</div>\")</SCRIPT ><style>p>a{}</style>",
     R"~(script[type="t"]("if (a<b) document.write(\"<div>&amp;</div>\")"),style("p>a{}"))~"},
    {"script ends only at its own end tag", "<script>a</scripts></b></script>",
     R"(script("a</scripts></b>"))"},
    {"comments, declarations and CDATA do not appear",
     "<!DOCTYPE html><!-- <p>no</p> --><p>a<!---->b<![CDATA[c]]></p>", R"(p("a","b"))"},
    {"end rules: list items, cells, rows, paragraphs, definitions",
     "<ul><li>a<li>b</ul><table><tr><td>1<td>2<tr><th>3</table><p>x<div>y</div>"
     "<dl><dt>t<dd>d</dl>",
     R"(ul(li("a"),li("b")),table(tr(td("1"),td("2")),tr(th("3"))),p("x"),div("y"),)"
     R"(dl(dt("t"),dd("d")))"},
    {"head ends at body", "<html><head><title>T</title><body><p>x</body></html>",
     R"(html(head(title("T")),body(p("x"))))"},
    {"an end tag ends the elements opened inside it", "<div><b><i>x</div>y",
     R"(div(b(i("x"))),"y")"},
    {"an end tag without a start tag changes nothing", "<p>a</b></select>b</p>", R"(p("a","b"))"},
    {"empty elements take no children", "<p>a<br>b<img src=i.png>c<br/></p>",
     R"(p("a",br,"b",img[src="i.png"],"c",br))"},
    {"a tag that ends at once", "<div/>x<foo/>", R"(div,"x",foo)"},
    // Right after an empty element the whitespace is spacing, and the empty
    // element's parent decides: one blank, as written, or dropped.
    {"whitespace after br, img and input in a div becomes one blank",
     "<div>a<br>\n  <b>b</b><img src=i>\t<b>c</b><input>\r\n</div>",
     R"(div("a",br," ",b("b"),img[src="i"]," ",b("c"),input," "))"},
    {"whitespace after br, img and input in a p becomes one blank",
     "<p>a<br> \n<img src=i>\n<input></p>", R"(p("a",br," ",img[src="i"]," ",input))"},
    {"whitespace after br, img and input in a pre stays as written",
     "<pre>a<br>\n  <img src=i> \t<input>\n</pre>",
     R"(pre("a",br,"\n  ",img[src="i"]," \t",input,"\n"))"},
    {"whitespace after br, img and input in an unknown element stays as written",
     "<foo><br>\n <img src=i>\t\t<input> </foo>", R"(foo(br,"\n ",img[src="i"],"\t\t",input," "))"},
    {"whitespace after br, img and input in a select is dropped",
     "<select><option>A</option><br>\n<img src=i> <input>\n<option>B</select>",
     R"(select(option("A"),br,img[src="i"],input,option("B")))"},
    {"whitespace after br, img and input in a table is dropped",
     "<table><br>\n<img src=i>\r\n<input> <tr><td>x</table>",
     R"(table(br,img[src="i"],input,tr(td("x"))))"},
    {"whitespace after br in an optgroup becomes one blank",
     "<select><optgroup label=g><option>A</option><br>\n<option>B</optgroup></select>",
     R"(select(optgroup[label="g"](option("A"),br," ",option("B"))))"},
    {"whitespace after br written as br/ becomes one blank", "<div>a<br/>\n<b>c</b></div>",
     R"(div("a",br," ",b("c")))"},
    {"after a comment the whitespace is the parent's text again",
     "<div>a<br><!-- c -->\n <b>x</b></div>", R"(div("a",br,"\n ",b("x")))"},
    {"whitespace next to text after br stays with the text", "<div>a<br>\n b</div>",
     R"(div("a",br,"\n b"))"},
    {"whitespace after br outside every element is dropped", "<br>\n<p>x</p>", R"(br,p("x"))"},
    {"a < before whitespace or another < is text", "a < b <<b>c</b>", R"("a < b <",b("c"))"},
    {"names with colon, dash and dot are elements", "<o:p>x</o:p><my-el.x>y</MY-EL.X>",
     R"(o:p("x"),my-el.x("y"))"},
    {"an end tag ends only its own name, also outside ASCII",
     "<x\xC3\x84\xC2\xB7>a</x\xC4\xB7>b</X\xC3\x84\xC2\xB7>c",
     "x\xC3\x84\xC2\xB7(\"a\",\"b\"),\"c\""},
    {"markup cut off at the end", "<select name=\"fr", R"(select[name="fr"])"},
    {"a UTF-8 page with an invalid byte", "<option value=\"caf\xC3\xA9\">caf\xC3\xA9 \xFF</option>",
     "option[value=\"caf\xC3\xA9\"](\"caf\xC3\xA9 \xEF\xBF\xBD\")"},
};

// The fixture has no state of its own; each case comes from GetParam and gets a fresh document.
class ReaderPages : public testing::TestWithParam<TPageCase> {};

TEST_P(ReaderPages, BuildsThePageModel) {
  THTMLDocument document;
  // ASSERT_NO_THROW ends the case at once if the reader throws, so an exception never reaches the
  // comparison with a half-built tree.
  ASSERT_NO_THROW(ReadHTMLFile(document, GetParam().Page));
  EXPECT_EQ(DumpDocument(document), GetParam().Tree);
}

// Test names are built from the index, giving Page0, Page1 and so on, because googletest accepts
// only letters, digits and underscores in parameter names and the Name strings contain spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Pages, ReaderPages, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<TPageCase> &info) {
                           return "Page" + std::to_string(info.index);
                         });

// One page that must throw, together with the tree left behind after the throw.
struct TErrorCase {
  const char *Name;
  const char *Page;
  const char *KeptTree;  // what the document holds after the error
};

// In the first case the XML declaration comes before any element, so the kept tree is empty. In
// the others the elements already opened stay in place, with the text read so far.
const TErrorCase kErrors[] = {
    {"an XML declaration", "<?xml version=\"1.0\"?><html><div>x</div></html>", ""},
    {"a processing instruction after content", "<div>a<p>b<?php echo 1 ?>c</div>",
     R"(div("a",p("b")))"},
    {"a name that begins with a digit", "<select name=from><option>A<1st>B</select>",
     R"(select[name="from"](option("A")))"},
    {"an empty name", "<p>a<>b</p>", R"(p("a"))"},
    {"an empty name that ends at once", "<p>a</>b</p>", R"(p("a"))"},
    {"a name that begins with a dash", "<p>a<-x>b</p>", R"(p("a"))"},
};

// Each page is read into a new document, so a tree left by one case cannot leak into the next. A
// page that does not throw is reported through ADD_FAILURE, and the loop goes on to the next case.
TEST(ReaderErrors, StopTheReadingAndKeepWhatWasRead) {
  for (const TErrorCase &error : kErrors) {
    SCOPED_TRACE(error.Name);
    THTMLDocument document;
    try {
      ReadHTMLFile(document, error.Page);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
      // The message is the same fixed string whatever the bad tag was, so it cannot tell the cases
      // apart; the kept tree does that.
      EXPECT_STREQ(e.what(), "EDOMError in DOMDocument.CreateElement");
      // The handler catches std::runtime_error, and this check confirms that the object thrown is
      // an EDOMError.
      EXPECT_NE(dynamic_cast<const EDOMError *>(&e), nullptr);
      // Reading stops at the bad tag: for <p>a<>b</p>, only p("a") remains, and the b after it
      // never becomes a node.
      EXPECT_EQ(DumpDocument(document), error.KeptTree);
    }
  }
}

// The same markup that throws elsewhere, such as <?, <1> and <>, is plain text inside script and
// style.
TEST(ReaderErrors, NothingInsideScriptOrStyleIsATag) {
  THTMLDocument document;
  // The reader must not throw on this page, and each element's text must keep its markup as
  // written.
  ASSERT_NO_THROW(ReadHTMLFile(document, "<script><?xml <1> <></script><style><?x</style>"));
  EXPECT_EQ(DumpDocument(document), R"(script("<?xml <1> <>"),style("<?x"))");
}

// The div with id 3 sits inside a p inside the div with id 2, yet the list still follows start-tag
// order 1, 2, 3, 4. The fourth div was written as DIV and is still found under div.
TEST(Reader, ListsElementsByNameInStartTagOrder) {
  THTMLDocument document;
  ReadHTMLFile(document, "<div id=1><div id=2><p><div id=3></div></p></div></div><DIV id=4>");
  const auto divs = document.GetElementsByTagName(u"div");
  ASSERT_EQ(divs.size(), 4u);
  // Each div has a single attribute, so Item(0) is its id.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(divs[std::size_t(i)]->Attributes()->Item(0)->Value(), QString::number(i + 1));
  // Names are stored lower-cased, so looking up the upper-case spelling finds nothing, even though
  // the page wrote DIV.
  EXPECT_TRUE(document.GetElementsByTagName(u"DIV").empty());
  EXPECT_TRUE(document.GetElementsByTagName(u"span").empty());
}

// Child and Item return nullptr for indexes outside the range, including -1, instead of failing.
// An element without attributes still has an attributes object with a count of zero, while a text
// node has none at all.
TEST(Reader, NodesAnswerLikeTheDOM) {
  THTMLDocument document;
  ReadHTMLFile(document, "<div><p>x<b>y</b>z</p>w</div><select><option value=a>A</select>");
  const TDOMNode *div = document.Child(0);
  ASSERT_NE(div, nullptr);
  // TextContent joins the text of all descendants in document order: x, then y from inside b, then
  // z, then w.
  EXPECT_EQ(div->TextContent(), "xyzw");
  EXPECT_EQ(div->Attributes()->Count(), 0);
  EXPECT_EQ(div->Attributes()->Item(0), nullptr);
  // Child 1 is the text w that follows the p inside the div.
  const TDOMNode *word = div->Child(1);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(div->Child(2), nullptr);
  EXPECT_EQ(div->Child(-1), nullptr);
  EXPECT_TRUE(word->IsText());
  EXPECT_EQ(word->Attributes(), nullptr);
  EXPECT_EQ(word->ChildCount(), 0);
  EXPECT_EQ(word->NodeName(), "#text");
  EXPECT_EQ(word->TextContent(), "w");
  // The select is the document's second child, and its first child is the option.
  const TDOMNode *option = document.Child(1)->Child(0);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->Attributes()->Item(0)->Name(), "value");
  EXPECT_EQ(option->Attributes()->Item(1), nullptr);
  EXPECT_EQ(option->Attributes()->Item(-1), nullptr);
}

// The option is closed by <b>, so b and the text z become children of the select. The </option>
// tag that follows finds no open option, and w is also a child of the select.
TEST(Reader, AnElementInsideAnOptionEndsIt) {
  // OPTION holds only text in HTML 4.01, so any start tag ends it.
  THTMLDocument document;
  ReadHTMLFile(document, "<select><option>x<b>y</b>z</option>w</select>");
  EXPECT_EQ(DumpDocument(document), R"(select(option("x"),b("y"),"z","w"))");
}

// Reading again discards the earlier tree, and ElementCount counts only the elements of the new
// page.
TEST(Reader, ReadingAgainReplacesTheDocument) {
  THTMLDocument document;
  ReadHTMLFile(document, "<p>a</p><p>b</p>");
  ReadHTMLFile(document, "<div>c</div>");
  EXPECT_EQ(DumpDocument(document), R"(div("c"))");
  EXPECT_EQ(document.ElementCount(), 1);
  // An empty view leaves the document with no children at all.
  ReadHTMLFile(document, QByteArrayView());
  EXPECT_EQ(document.ChildCount(), 0);
}

}  // namespace
