/*
 * Tests the XML settings store in everyday use: slash-separated key paths reach attributes of
 * nested elements under the root, values set with SetValue come back from a fresh store after
 * Flush, and the changed mark decides whether Flush writes at all. Other tests check that content
 * the program does not know, comments and mixed content survive a rewrite, and that the layout
 * stays the same from one run to the next. They also check that the file is replaced in place
 * through a symlink, with its mode kept and nothing left beside it. OpenWith and OpenStore report
 * a read's outcome as a message, "<no error>" when it succeeded.
 */
#include "platform/config/xmlconfig.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <climits>
#include <string>

#include "config_test_util.h"
#include "platform/config/appdirs.h"

namespace {

using configtest::ErrorOf;
using configtest::kDeclaration;
using configtest::OpenStore;
using configtest::ReadBytes;
using configtest::WriteBytes;
using configtest::XMLConfigTest;

// ---- Key paths

struct KeyCase {
  const char *name;
  const char *body;  // what stands inside the root element
  // Slash-separated: the leading parts name nested elements and the last part an attribute; a
  // single part is an attribute of the root element.
  const char16_t *path;
  int expected;  // read with the default 77
  // Set after the first Flush; a fresh store must then read it back.
  int write;
  bool changes;      // whether writing `write` sets the changed mark
  const char *kept;  // pattern the written file must match, or nullptr
};

// Names match case-sensitively, so Window and Left leave a new lowercase node beside the old one.
// Only a plain decimal int in range reads; blanks, a plus sign, a fraction, hex or overflow give
// the default and are replaced on write. The mark compares text: writing 7 over "007" sets it,
// writing 12 over "12" does not. With two window elements, both the read and the write go to the
// first.
const KeyCase kKeyCases[] = {
    {"missing element", "", u"window/left", 77, 5, true, R"(<config>\s*<window left="5" />)"},
    {"capital W", R"(<Window left="10"/>)", u"window/left", 77, 5, true,
     R"(<Window left="10" />\s*<window left="5" />)"},
    {"missing attribute", R"(<window top="3"/>)", u"window/left", 77, 5, true,
     R"(<window top="3" left="5" />)"},
    {"attribute case", R"(<window Left="4"/>)", u"window/left", 77, 4, true,
     R"(<window Left="4" left="4" />)"},
    {"12", R"(<window left="12"/>)", u"window/left", 12, 12, false, nullptr},
    {"-3", R"(<window left="-3"/>)", u"window/left", -3, -3, false, nullptr},
    {"007 reads 7, rewritten without zeros", R"(<window left="007"/>)", u"window/left", 7, 7, true,
     R"(<window left="7" />)"},
    {"empty", R"(<window left=""/>)", u"window/left", 77, 0, true, R"(<window left="0" />)"},
    {"x", R"(<window left="x"/>)", u"window/left", 77, 5, true, nullptr},
    {"2147483648", R"(<window left="2147483648"/>)", u"window/left", 77, 5, true, nullptr},
    {"2147483647", R"(<window left="2147483647"/>)", u"window/left", INT_MAX, INT_MAX, false,
     nullptr},
    {"-2147483648", R"(<window left="-2147483648"/>)", u"window/left", INT_MIN, INT_MIN, false,
     nullptr},
    {"-2147483649", R"(<window left="-2147483649"/>)", u"window/left", 77, 5, true, nullptr},
    {"plus sign", R"(<window left="+5"/>)", u"window/left", 77, 5, true, R"(<window left="5" />)"},
    {"leading blank", R"(<window left=" 5"/>)", u"window/left", 77, 5, true, nullptr},
    {"trailing blank", R"(<window left="5 "/>)", u"window/left", 77, 5, true, nullptr},
    {"fraction", R"(<window left="1.5"/>)", u"window/left", 77, 5, true, nullptr},
    {"minus alone", R"(<window left="-"/>)", u"window/left", 77, 5, true, nullptr},
    {"hex", R"(<window left="0x10"/>)", u"window/left", 77, 16, true, nullptr},
    {"first of two elements", R"(<window left="1"/><window left="2"/>)", u"window/left", 1, 1,
     false, R"(<window left="1" />\s*<window left="2" />)"},
    {"deeper path", "", u"a/b/c", 77, 9, true, R"(<a>\s*<b c="9" />\s*</a>)"},
    {"attribute of the root", "", u"version", 77, 3, true, R"(<config version="3" />)"},
};

TEST_F(XMLConfigTest, KeyPathsReadAndWrite) {
  for (const KeyCase &c : kKeyCases) {
    SCOPED_TRACE(c.name);
    TXMLConfig store;
    // The body goes inside a config root, so every case starts from a file that reads without
    // error.
    ASSERT_EQ(OpenWith(store, QByteArray("<config>") + c.body + "</config>"), "<no error>");
    EXPECT_EQ(store.GetValue(c.path, 77), c.expected);
    // Flush first so the mark is clear, letting the next check see only what SetValue does.
    store.Flush();
    ASSERT_FALSE(store.Modified());

    store.SetValue(c.path, c.write);
    EXPECT_EQ(store.Modified(), c.changes);
    EXPECT_EQ(store.GetValue(c.path, 77), c.write);
    store.Flush();

    TXMLConfig again;
    ASSERT_EQ(OpenStore(again, path_), "<no error>");
    EXPECT_EQ(again.GetValue(c.path, 77), c.write);
    // The patterns allow \s* between elements, so the writer's indentation and line ends are not
    // compared.
    if (c.kept) {
      const QString written = QString::fromUtf8(ReadBytes(path_));
      EXPECT_TRUE(written.contains(QRegularExpression(QString::fromUtf8(c.kept))))
          << written.toStdString();
    }
  }
}

TEST_F(XMLConfigTest, TextsReadBackUnchanged) {
  // Each must read back identically: tabs, line ends and a lone CR (which XML attribute reading
  // turns into blanks unless they are written as references), markup characters, characters beyond
  // the BMP and a long text. The empty text must come back empty, not as the default.
  const QString texts[] = {
      QString(""),
      QStringLiteral("  1,5 "),
      QStringLiteral("tab\there\nline\rcr\r\nboth"),
      QStringLiteral("\"quoted\" 'single' & <tag> ]]>"),
      QStringLiteral("\u20AC 1 \u00E4\u00F6\u00FC \u4E2D\u6587 \U0001F600"),
      QString(20000, u'z'),
  };
  for (const QString &text : texts) {
    SCOPED_TRACE(text.left(40).toStdString());
    TXMLConfig store;
    ASSERT_EQ(OpenStore(store, path_), "<no error>");
    store.SetValue(u"currency/result", text);
    EXPECT_EQ(store.GetValue(u"currency/result", QStringLiteral("default")), text);
    store.Flush();

    TXMLConfig again;
    ASSERT_EQ(OpenStore(again, path_), "<no error>");
    EXPECT_EQ(again.GetValue(u"currency/result", QStringLiteral("default")), text);
    // A key never set still gives the default.
    EXPECT_EQ(again.GetValue(u"currency/missing", QStringLiteral("default")), u"default");
    // Remove the file so each text starts from an empty store.
    QFile::remove(path_);
  }
}

TEST_F(XMLConfigTest, WrittenFileIsUtf8WithDeclarationAndRootConfig) {
  TXMLConfig store;
  ASSERT_EQ(OpenStore(store, path_), "<no error>");
  store.SetValue(u"currency/value", QStringLiteral("\u20AC"));
  store.Flush();
  const QByteArray written = ReadBytes(path_);
  // The declaration is followed directly by the root, named config.
  EXPECT_TRUE(written.startsWith(QByteArray(kDeclaration) + "<config>")) << written.toStdString();
  // The euro sign is written as its three UTF-8 bytes, not as a character reference.
  EXPECT_TRUE(written.contains("value=\"\xE2\x82\xAC\"")) << written.toStdString();
}

// ---- Changed mark

TEST_F(XMLConfigTest, ChangedMarkFollowsTheRules) {
  TXMLConfig store;
  // A new store's root is CONFIG and start-empty is off; nothing is marked yet.
  EXPECT_EQ(store.RootName(), u"CONFIG");
  EXPECT_FALSE(store.StartEmpty());
  EXPECT_FALSE(store.Modified());
  // Setting the name it already has is no change; a different name is.
  store.SetRootName(QStringLiteral("CONFIG"));
  EXPECT_FALSE(store.Modified());
  store.SetRootName(QStringLiteral("config"));
  EXPECT_TRUE(store.Modified());

  // Without a file name nothing is written and the mark stays.
  store.Flush();
  EXPECT_TRUE(store.Modified());

  store.SetFilename(path_);
  // Naming a file that does not exist keeps the mark the root change set.
  EXPECT_TRUE(store.Modified());
  store.Flush();  // the first write happens without any value written
  EXPECT_FALSE(store.Modified());
  // An empty tree is written as a self-closed root followed by a line end.
  EXPECT_EQ(ReadBytes(path_), QByteArray(kDeclaration) + "<config />\n");

  QFile::remove(path_);
  // With the mark clear, Flush writes nothing, so the removed file stays away.
  store.Flush();
  EXPECT_FALSE(QFile::exists(path_)) << "a write without a change";

  store.SetValue(u"window/style", 2);
  store.SetValue(u"currency/value", QStringLiteral("1"));
  EXPECT_TRUE(store.Modified());
  store.Flush();
  EXPECT_FALSE(store.Modified());
  QFile::remove(path_);

  store.SetValue(u"window/style", 2);
  store.SetValue(u"currency/value", QStringLiteral("1"));
  EXPECT_FALSE(store.Modified()) << "the same texts again";
  store.Flush();
  EXPECT_FALSE(QFile::exists(path_));

  // A trailing blank makes a different text, hence a change, and it survives the round trip.
  store.SetValue(u"currency/value", QStringLiteral("1 "));
  EXPECT_TRUE(store.Modified());
  store.Flush();
  TXMLConfig again;
  ASSERT_EQ(OpenStore(again, path_), "<no error>");
  EXPECT_EQ(again.GetValue(u"currency/value", QString()), u"1 ");
  // window/style, set before the file was removed, comes back because Flush writes the whole tree
  // and not just the last change.
  EXPECT_EQ(again.GetValue(u"window/style", 5), 2);
}

// With its default root CONFIG, the store reads this file without error and without setting the
// mark, so Flush leaves its bytes untouched, with no declaration and no spaces added.
TEST_F(XMLConfigTest, ReadingAFileLeavesTheMarkAlone) {
  WriteBytes(path_, "<CONFIG><window left=\"4\"/></CONFIG>");
  TXMLConfig store;  // its own root name matches this file
  store.SetFilename(path_);
  EXPECT_FALSE(store.Modified());
  EXPECT_EQ(store.GetValue(u"window/left", 0), 4);
  store.Flush();
  EXPECT_EQ(ReadBytes(path_), "<CONFIG><window left=\"4\"/></CONFIG>");
}

// With start-empty set, naming the file does not read it; the first Flush replaces the file with
// an empty root.
TEST_F(XMLConfigTest, StartEmptyIgnoresTheFile) {
  WriteBytes(path_, "<config><window left=\"4\"/></config>");
  TXMLConfig store;
  store.SetStartEmpty(true);
  ASSERT_EQ(OpenStore(store, path_), "<no error>");
  EXPECT_EQ(store.GetValue(u"window/left", 0), 0);
  store.Flush();
  EXPECT_EQ(ReadBytes(path_), QByteArray(kDeclaration) + "<config />\n");
}

// Empty paths and leading, trailing or doubled slashes: reading gives the default, writing throws
// invalid_argument and sets no mark.
TEST_F(XMLConfigTest, MalformedKeyPathIsRefused) {
  TXMLConfig store;
  for (const char16_t *path : {u"", u"/left", u"window/", u"a//b"}) {
    SCOPED_TRACE(QString::fromUtf16(path).toStdString());
    EXPECT_EQ(store.GetValue(path, 3), 3);
    EXPECT_THROW(store.SetValue(path, 1), std::invalid_argument);
  }
  EXPECT_FALSE(store.Modified());
}

// ---- What the program does not know

TEST_F(XMLConfigTest, UnknownElementsAndAttributesSurvive) {
  // Holds a comment, a foreign root attribute, an &amp; entity, a character reference, text
  // content and mixed content in a foreign element.
  const QByteArray original =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!-- kept by hand -->\n"
      "<config build=\"7\">\n"
      "  <window left=\"1\" extra=\"x &amp; y\" top=\"2\">\n"
      "    <monitor id=\"DP-1\" scale=\"1.5\">primary</monitor>\n"
      "  </window>\n"
      "  <plugin name=\"a\"><option deep=\"1\"/>text <b>bold</b> tail</plugin>\n"
      "  <currency value=\"3\" note=\"&#9;tabbed\"/>\n"
      "</config>\n";
  TXMLConfig store;
  ASSERT_EQ(OpenWith(store, original), "<no error>");
  store.SetValue(u"window/left", 50);
  store.SetValue(u"currency/value", QStringLiteral("4"));
  store.SetValue(u"currency/result", QStringLiteral("8"));
  store.Flush();
  const QByteArray first = ReadBytes(path_);

  TXMLConfig again;
  ASSERT_EQ(OpenStore(again, path_), "<no error>");
  EXPECT_EQ(again.GetValue(u"build", 0), 7);
  // The entity is decoded on reading.
  EXPECT_EQ(again.GetValue(u"window/extra", QString()), u"x & y");
  EXPECT_EQ(again.GetValue(u"window/top", 0), 2);
  EXPECT_EQ(again.GetValue(u"window/monitor/id", QString()), u"DP-1");
  EXPECT_EQ(again.GetValue(u"window/monitor/scale", QString()), u"1.5");
  EXPECT_EQ(again.GetValue(u"plugin/name", QString()), u"a");
  EXPECT_EQ(again.GetValue(u"plugin/option/deep", 0), 1);
  // The character reference reads as a tab.
  EXPECT_EQ(again.GetValue(u"currency/note", QString()), u"\ttabbed");
  EXPECT_EQ(again.GetValue(u"window/left", 0), 50);
  EXPECT_EQ(again.GetValue(u"currency/result", 0), 8);
  // The comment, the element text and the mixed content are written back as they were.
  EXPECT_TRUE(first.contains("<!-- kept by hand -->")) << first.toStdString();
  EXPECT_TRUE(first.contains(">primary</monitor>")) << first.toStdString();
  EXPECT_TRUE(first.contains("text <b>bold</b> tail</plugin>")) << first.toStdString();

  // Rewriting what was written changes nothing more.
  again.Flush();
  EXPECT_EQ(ReadBytes(path_), first);
}

// ---- Layout of the written file

TEST_F(XMLConfigTest, DeepForeignElementIsKeptAndWrittenInLinearSize) {
  // Writing must not indent each nesting level. Two spaces a level would add 2 x (1 + ... +
  // 30000), some 900 million bytes, so the written size is held to three times the read size.
  constexpr int kDepth = 30000;
  QByteArray original = "<config><window left=\"1\"/><plugin>";
  for (int i = 0; i < kDepth; ++i) original += "<a>";
  original += "core";
  for (int i = 0; i < kDepth; ++i) original += "</a>";
  original += "</plugin><currency value=\"2\"/></config>";

  TXMLConfig store;
  ASSERT_EQ(OpenWith(store, original), "<no error>");
  store.SetValue(u"window/left", 7);
  store.Flush();
  const QByteArray first = ReadBytes(path_);
  EXPECT_LE(first.size(), 3 * original.size());
  // The program's own elements stay one to a line.
  EXPECT_TRUE(first.contains("\n  <window left=\"7\" />\n")) << first.left(200).toStdString();
  EXPECT_TRUE(first.contains("\n  <currency value=\"2\" />\n"));

  TXMLConfig again;
  ASSERT_EQ(OpenStore(again, path_), "<no error>");
  EXPECT_EQ(again.GetValue(u"window/left", 0), 7);
  QString path = QStringLiteral("plugin");
  for (int i = 0; i < kDepth; ++i) path += QStringLiteral("/a");
  again.SetValue(path + QStringLiteral("/mark"), 1);  // reaches the innermost element
  EXPECT_EQ(again.GetValue(path + QStringLiteral("/mark"), 0), 1);
  // A store that only reads and flushes finds nothing changed, so the file stays equal to the
  // first write.
  TXMLConfig untouched;
  ASSERT_EQ(OpenStore(untouched, path_), "<no error>");
  untouched.Flush();
  EXPECT_EQ(ReadBytes(path_), first) << "a second run changes nothing";
  EXPECT_TRUE(first.contains("<a>core</a>"));
}

TEST_F(XMLConfigTest, WrittenFileReadsBackTheSameTree) {
  // Mixed content keeps its white space; comments and CDATA stay.
  const QByteArray original =
      "<config>\n<!-- c1 -->\n<a x=\"&#9;&#10;&#13;&quot;&lt;&amp;\">  lead <b>in</b>&#13; tail  </a>"
      "<c><![CDATA[ <raw> ]]></c><d>\n  <e/>\n</d></config>";
  // Element a holds attribute references for tab, LF, CR, quote, < and &, plus mixed content with
  // blanks at both ends; element d holds only an element and white space.
  TXMLConfig store;
  ASSERT_EQ(OpenWith(store, original), "<no error>");
  store.Flush();
  const QByteArray first = ReadBytes(path_);
  TXMLConfig again;
  ASSERT_EQ(OpenStore(again, path_), "<no error>");
  // The references decode to the characters themselves.
  EXPECT_EQ(again.GetValue(u"a/x", QString()), u"\t\n\r\"<&");
  // They are written back as the same references, and the mixed content keeps its blanks and its
  // &#13; on one line.
  EXPECT_TRUE(first.contains("<a x=\"&#9;&#10;&#13;&quot;&lt;&amp;\">  lead <b>in</b>&#13; tail  </a>"))
      << first.toStdString();
  EXPECT_TRUE(first.contains("<!-- c1 -->")) << first.toStdString();
  EXPECT_TRUE(first.contains("<c><![CDATA[ <raw> ]]></c>")) << first.toStdString();
  // Element-only content such as d is re-indented two spaces a level, one element to a line.
  EXPECT_TRUE(first.contains("  <d>\n    <e />\n  </d>\n")) << first.toStdString();
  again.Flush();
  TXMLConfig third;
  ASSERT_EQ(OpenStore(third, path_), "<no error>");
  // Two sets in one session leave only the last value, added before </config> at the indentation
  // of the root's children.
  third.SetValue(u"window/left", 1);
  third.SetValue(u"window/left", 2);
  third.Flush();
  const QByteArray second = ReadBytes(path_);
  EXPECT_EQ(second, QByteArray(first).replace("</config>", "  <window left=\"2\" />\n</config>"));
}

// ---- How the file is replaced

TEST_F(XMLConfigTest, WriteKeepsPermissionsAndLinksAndLeavesNothingBeside) {
  // path_ is made a symlink to a file with mode 0640.
  const QString target = dir_.filePath(QStringLiteral("real.cfg"));
  WriteBytes(target, "<config/>");
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  ASSERT_TRUE(QFile::link(target, path_));
  TXMLConfig store;
  ASSERT_EQ(OpenStore(store, path_), "<no error>");
  store.SetValue(u"window/left", 3);
  store.Flush();
  // The write goes through the link to its target instead of replacing the link.
  EXPECT_TRUE(QFileInfo(path_).isSymLink());
  EXPECT_TRUE(ReadBytes(target).contains("left=\"3\""));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
  // The target keeps its mode after being rewritten.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Hidden and system entries are listed too, so a new file left beside the target would show.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
            (QStringList{"real.cfg", "tavolen.cfg"}));
}

TEST_F(XMLConfigTest, FileNameThatIsNotUtf8IsUsedAsItsBytes) {
  // A folder name holding the byte FF, which is not UTF-8.
  const QByteArray folder = QFile::encodeName(dir_.path()) + "/h\xFF";
  const QString name = tavolen::FileNameFromBytes(folder + "/tavolen.cfg");
  // QTemporaryDir cannot remove what it cannot name.
  const auto cleanUp = qScopeGuard([&] {
    ::unlink((folder + "/tavolen.cfg").constData());
    ::rmdir(folder.constData());
  });
  // FileNameFromBytes gives a QString that maps back to the same bytes, as the access check on the
  // raw path below shows.
  ASSERT_TRUE(tavolen::ForceDirectories(tavolen::FileNameFromBytes(folder)));
  TXMLConfig store;
  ASSERT_EQ(OpenStore(store, name), "<no error>");
  store.SetValue(u"window/left", 4);
  store.Flush();
  EXPECT_EQ(::access((folder + "/tavolen.cfg").constData(), R_OK), 0);
  TXMLConfig again;
  ASSERT_EQ(OpenStore(again, name), "<no error>");
  EXPECT_EQ(again.GetValue(u"window/left", 0), 4);

  // Messages show the name readably and the URL with the byte escaped.
  const int fd = ::open((folder + "/tavolen.cfg").constData(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "<config>", 8), 8);
  ::close(fd);
  TXMLConfig broken;
  // The URL in the message escapes the byte as %FF; pos 8 is the last character read.
  EXPECT_EQ(OpenStore(broken, name),
            "In 'file://" + dir_.path().toStdString() +
                "/h%FF/tavolen.cfg' (line 1 pos 8): Premature end of document.");
}

// ---- Illegal characters

TEST_F(XMLConfigTest, ControlCharacterFailsTheWriteAndKeepsTheOldFile) {
  // Control characters other than tab, LF and CR, NUL, and U+FFFE and U+FFFF cannot appear in XML
  // 1.0 text.
  const QString bad[] = {QStringLiteral("a\x01z"), QStringLiteral("\x08"),
                         QStringLiteral("\x0B"),   QStringLiteral("\x0C"),
                         QStringLiteral("x\x1F"),  QString(QChar(u'\0')) + QStringLiteral("nul"),
                         // Not characters of XML either: reading refuses them.
                         QStringLiteral("a\uFFFEz"), QStringLiteral("\uFFFF")};
  for (const QString &text : bad) {
    SCOPED_TRACE(text.toUtf8().toHex().toStdString());
    WriteBytes(path_, "<config><currency result=\"1\"/></config>");
    TXMLConfig store;
    ASSERT_EQ(OpenStore(store, path_), "<no error>");
    store.SetValue(u"currency/result", text);
    // Flush throws, keeps the mark and leaves the old file byte for byte.
    EXPECT_EQ(ErrorOf([&] { store.Flush(); }), "Illegal character");
    EXPECT_TRUE(store.Modified());
    EXPECT_EQ(ReadBytes(path_), "<config><currency result=\"1\"/></config>");

    // A legal value lets the next Flush succeed, so the failed write left nothing that blocks
    // later ones.
    store.SetValue(u"currency/result", QStringLiteral("2"));
    EXPECT_NO_THROW(store.Flush());
    EXPECT_FALSE(store.Modified());
  }
}

// The folder part of the path runs through a plain file. Reading finds no file and succeeds, but
// Flush cannot make the folders and throws with the file's name.
TEST_F(XMLConfigTest, FolderThatCannotBeCreatedFailsTheWrite) {
  const QString blocker = dir_.filePath(QStringLiteral("plainfile"));
  WriteBytes(blocker, "x");
  const QString path = blocker + QStringLiteral("/tavolen/tavolen.cfg");
  TXMLConfig store;
  ASSERT_EQ(OpenStore(store, path), "<no error>");
  EXPECT_EQ(store.GetValue(u"window/left", 2147483647), 2147483647);
  store.SetValue(u"window/left", 1);
  EXPECT_EQ(ErrorOf([&] { store.Flush(); }),
            "Unable to create file \"" + path.toStdString() + "\"");
  EXPECT_TRUE(store.Modified());
}

}  // namespace
