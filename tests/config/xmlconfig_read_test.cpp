// Reading the settings file: what a file that is not well-formed XML
// reports, what the store then holds, and what the exit writes.
#include "platform/config/xmlconfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "config_test_util.h"

namespace {

using configtest::ErrorOf;
using configtest::kDeclaration;
using configtest::OpenStore;
using configtest::ReadBytes;
using configtest::WriteBytes;
using configtest::XMLConfigTest;

// ---- Reading errors

struct ReadErrorCase {
  // Label passed to SCOPED_TRACE, so a failing assertion names the case it came from.
  const char *name;
  // The bytes written as the file before it is opened. They are held as a QByteArray because
  // several cases carry a NUL, a byte order mark or bytes that are not UTF-8, which a C string
  // would cut short or could not hold.
  QByteArray content;
  // Positions count characters, not bytes or UTF-16 units. With two characters beyond the BMP in
  // the value, the '>' is the twelfth character. The UTF-16 case with one such character stops at
  // pos 11, so a surrogate pair also counts once.
  const char *message;  // "%1" stands for the file's URL; pos is that of the
                        // character where the reader stopped
  // After the error: a value the partial document still holds, or nullptr.
  const char16_t *keptKey;
  // It is compared against a read with default -1, so a key the partial read lost fails the check
  // instead of matching by chance.
  int keptValue;
  // The root element of the file written at exit; nullptr where the exit
  // leaves the file as it was, since nothing of it was held.
  const char *rootAfterExit;
};

// Builds a UTF-16 little-endian file: the FF FE byte order mark, then each UTF-16 unit low byte
// first, so U+20AC becomes AC 20. Characters beyond the BMP are already two units in the QString,
// and a lone surrogate such as 0xD961 passes through unpaired, which the invalid-name case needs.
QByteArray Utf16Le(const QString &text) {
  QByteArray bytes("\xFF\xFE");
  for (QChar c : text) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

// Each file holds top="6" before the fault, which the part read keeps.
const ReadErrorCase kReadErrors[] = {
    {"wrong root", R"(<CONFIG><window left="4" top="6"/></CONFIG>)",
     "XML file has wrong root element name", u"window/top", 6, "CONFIG"},
    {"syntax error inside the root",
     "<config>\n  <window left=\"4\" top=\"6\"/>\n  <currency value=\"\xC3\xA4\xE2\x82\xAC\" "
     "<broken/>\n"
     "</config>\n",
     "In '%1' (line 3 pos 24): Expected '>' or '/', but got '<'.", u"window/top", 6, "config"},
    {"CR LF line ends and a byte order mark",
     "\xEF\xBB\xBF<config>\r\n<window top=\"6\"/>\r\n\r<a v=\"\xC3\xA4\xC3\xB6\"></b>\r\n</config>",
     "In '%1' (line 4 pos 14): Opening and ending tag mismatch.", u"window/top", 6, "config"},
    {"UTF-16 file",
     Utf16Le(QStringLiteral(
         "<config>\n<window top=\"6\"/>\n<\u00E4\u00F6 v=\"\u20AC\" x/>\n</config>")),
     "In '%1' (line 3 pos 12): Expected '=', but got '/'.", u"window/top", 6, "config"},
    {"a second root element", "<config>\n<window top=\"6\"/>\n</config>\n<second/>\n",
     "In '%1' (line 4 pos 9): Extra content at end of document.", u"window/top", 6, "config"},
    {"text after the root", "<config><window top=\"6\"/></config>\ntail",
     "In '%1' (line 2 pos 1): Extra content at end of document.", u"window/top", 6, "config"},
    {"a duplicate attribute", "<config>\n<window top=\"6\"/>\n<currency value=\"5\" value=\"7\"/>",
     "In '%1' (line 3 pos 31): Attribute 'value' redefined.", u"window/top", 6, "config"},
    {"a raw control character", "<config>\n<window top=\"6\"/>\n<currency result=\"a\x01z\"/>",
     "In '%1' (line 3 pos 20): Unexpected ''.", u"window/top", 6, "config"},
    {"reference to a control character",
     "<config>\n<window top=\"6\"/>\n<currency result=\"&#1;\"/>",
     "In '%1' (line 3 pos 22): Invalid character reference.", u"window/top", 6, "config"},
    {"reference to NUL", "<config>\n<window top=\"6\"/>\n<currency result=\"1&#0;2\"/>",
     "In '%1' (line 3 pos 23): Invalid character reference.", u"window/top", 6, "config"},
    {"reference beyond Unicode",
     "<config>\n<window top=\"6\"/>\n<currency result=\"&#x110000;\"/>",
     "In '%1' (line 3 pos 28): Invalid character reference.", u"window/top", 6, "config"},
    {"an undefined entity", "<config>\n<window top=\"6\"/>\n<currency result=\"&foo;\"/>",
     "In '%1' (line 3 pos 23): Entity 'foo' not declared.", u"window/top", 6, "config"},
    {"an entity of an outside document type",
     "<!DOCTYPE config SYSTEM \"config.dtd\">\n<config>\n<window top=\"6\"/>\n<a>&foo;</a>",
     "In '%1' (line 4 pos 8): Entity 'foo' not declared.", u"window/top", 6, "config"},
    {"an entity whose replacement holds a reference to NUL",
     "<!DOCTYPE config [<!ENTITY n \"1&#38;#0;2\">]>\n<config>\n<window top=\"6\"/>\n"
     "<currency result=\"&n;\"/>",
     "In '%1' (line 4 pos 21): Invalid entity value.", u"window/top", 6, "config"},
    {"an entity whose replacement holds a reference to half a surrogate pair",
     "<!DOCTYPE config [<!ENTITY n \"&#38;#xD800;\">]>\n<config>\n<window top=\"6\"/>\n"
     "<currency result=\"&n;\"/>",
     "In '%1' (line 4 pos 21): Invalid entity value.", u"window/top", 6, "config"},
    {"an entity whose replacement holds a reference beyond Unicode, in content",
     "<!DOCTYPE config [<!ENTITY n \"&#38;#x110000;\">]>\n<config>\n<window top=\"6\"/>\n"
     "<a>&n;</a>",
     "In '%1' (line 4 pos 6): Invalid entity value.", u"window/top", 6, "config"},
    {"a control character in a name",
     QByteArray("<config>\n<window top=\"6\"/>\n<currency r\x04") + '\0' + "=\"1\"/>",
     "In '%1' (line 3 pos 19): Invalid XML name.", u"window/top", 6, "config"},
    {"half a surrogate pair in a name, in a UTF-16 file",
     Utf16Le(QStringLiteral("<config>\n<window top=\"6\"/>\n<a b") + QChar(0xD961) +
             QStringLiteral("c=\"1\"/>")),
     "In '%1' (line 3 pos 12): Invalid XML name.", u"window/top", 6, "config"},
    {"a name that starts with a middle dot", "<config>\n<window top=\"6\"/>\n<\xC2\xB7" "a/>",
     "In '%1' (line 3 pos 4): Invalid XML name.", u"window/top", 6, "config"},
    {"a raw < in an attribute", "<config>\n<window top=\"6\"/>\n<currency result=\"a<b\"/>",
     "In '%1' (line 3 pos 20): Unexpected '<'.", u"window/top", 6, "config"},
    {"invalid UTF-8", "<config>\n<window top=\"6\"/>\n<currency result=\"\xC3\xA4\xFF\"/>",
     "In '%1' (line 3 pos 20): Encountered incorrectly encoded content.", u"window/top", 6,
     "config"},
    {"a UTF-8 surrogate", "<config>\n<window top=\"6\"/>\n<a>\xED\xA0\x80</a>",
     "In '%1' (line 3 pos 4): Encountered incorrectly encoded content.", u"window/top", 6,
     "config"},
    {"U+FFFE", "<config>\n<window top=\"6\"/>\n<a>\xEF\xBF\xBE</a>",
     "In '%1' (line 3 pos 4): Unexpected ''.", u"window/top", 6, "config"},
    {"characters beyond the BMP count once in the position",
     "<config>\n<window top=\"6\"/>\n<a v=\"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\" x>",
     "In '%1' (line 3 pos 12): Expected '=', but got '>'.", u"window/top", 6, "config"},
    {"beyond the BMP in a UTF-16 file",
     Utf16Le(QStringLiteral("<config>\n<window top=\"6\"/>\n<a v=\"\U0001F600\" x>")),
     "In '%1' (line 3 pos 11): Expected '=', but got '>'.", u"window/top", 6, "config"},

    // Nothing read before the fault: only a file without content is written.
    {"empty file", "", "In '%1' (line 1 pos 1): Premature end of document.", nullptr, 0,
     "config"},
    {"white space only", " \n\t\r\n", "In '%1' (line 3 pos 1): Premature end of document.",
     nullptr, 0, "config"},
    {"a Latin-1 byte in a comment before the root",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Einstellungen f\xFCr Tavolen -->\n"
     "<config><window left=\"100\" top=\"100\" style=\"2\"/>"
     "<currency value=\"250\" result=\"230.5 EUR\"/></config>\n",
     "In '%1' (line 2 pos 21): Encountered incorrectly encoded content.", nullptr, 0, nullptr},
    {"a NUL in a processing instruction's name, quoted in the message",
     QByteArray("<?e") + '\0' + "l version=\"1.0\"?>\n<config/>", "In '%1' (line 1 pos 21): e\uFFFDl is an invalid processing instruction name.", nullptr, 0,
     nullptr},
    {"broken declaration", "<?xml version=",
     "In '%1' (line 1 pos 14): Premature end of document.", nullptr, 0, nullptr},
    {"only a comment", "<!-- nothing yet -->\n",
     "In '%1' (line 2 pos 1): Premature end of document.", nullptr, 0, nullptr},
    {"text only", "settings", "In '%1' (line 1 pos 1): Start tag expected.", nullptr, 0,
     nullptr},
    {"invalid UTF-8 before the root", "\xFF<config/>",
     "In '%1' (line 1 pos 1): Encountered incorrectly encoded content.", nullptr, 0, nullptr},
};

// For each broken file, the read must report the exact message, keep the file name and set the
// changed mark; then the exit's two SetValue calls and Flush must not throw. rootAfterExit picks
// the outcome: with nullptr the file stays byte for byte, otherwise it is rewritten from what the
// partial read held plus the new values.
TEST_F(XMLConfigTest, ReadErrorsAndWhatTheExitWrites) {
  for (const ReadErrorCase &c : kReadErrors) {
    SCOPED_TRACE(c.name);
    TXMLConfig store;
    // fromUtf8 because the NUL case's expected text holds U+FFFD in UTF-8 form.
    const QString message = QString::fromUtf8(c.message);
    // The file's URL is put in only where the text has %1; the wrong-root message has neither a
    // position nor a URL.
    EXPECT_EQ(OpenWith(store, c.content),
              (message.contains(u"%1") ? message.arg(Url()) : message).toStdString());
    // A failed read still keeps the file name, which is what lets the later Flush write to it.
    EXPECT_EQ(store.Filename(), path_);
    // The mark is set after each failed read here, even before any value is changed.
    EXPECT_TRUE(store.Modified());
    if (c.keptKey) {
      EXPECT_EQ(store.GetValue(c.keptKey, -1), c.keptValue);
    }

    // What the window's exit does.
    EXPECT_NO_THROW(store.SetValue(u"window/left", 30));
    EXPECT_NO_THROW(store.SetValue(u"currency/value", QStringLiteral("2")));
    EXPECT_NO_THROW(store.Flush());
    // Files whose readable part gave the store nothing, such as a comment alone or a bad byte
    // before the root, are kept as they were read, and the store's values are not written in their
    // place.
    if (!c.rootAfterExit) {
      EXPECT_EQ(ReadBytes(path_), c.content) << "a file the store holds nothing of is kept";
      // The mark stays set, and a second Flush leaves the file alone again instead of writing on a
      // retry.
      EXPECT_TRUE(store.Modified());
      EXPECT_NO_THROW(store.Flush());
      EXPECT_EQ(ReadBytes(path_), c.content);
      continue;
    }
    // Here the exit wrote the file, which clears the mark.
    EXPECT_FALSE(store.Modified());

    // The rewritten file starts with the store's own declaration, whatever the read file began
    // with, including a byte order mark or nothing at all.
    const QByteArray written = ReadBytes(path_);
    EXPECT_TRUE(written.startsWith(kDeclaration)) << written.toStdString();
    // What reading refused is not written back.
    EXPECT_FALSE(written.contains("second") || written.contains("tail") ||
                 written.contains("redefined") || written.contains("=\"7\"") ||
                 written.contains("&#"))
        << written.toStdString();
    // A fresh store reads the result with the root the written file carries: CONFIG in the
    // wrong-root case, since the partial tree kept the root it read.
    TXMLConfig next;
    next.SetRootName(QString::fromUtf8(c.rootAfterExit));
    // SetFilename reads the file at once; the rewritten file must read without any error.
    ASSERT_EQ(ErrorOf([&] { next.SetFilename(path_); }), "<no error>") << written.toStdString();
    // Both exit values and the value read before the fault must come back.
    EXPECT_EQ(next.GetValue(u"window/left", -1), 30);
    EXPECT_EQ(next.GetValue(u"currency/value", QString()), u"2");
    if (c.keptKey) {
      EXPECT_EQ(next.GetValue(c.keptKey, -1), c.keptValue);
    }
  }
}

// A character reference in an entity's replacement text reads as the
// character, in an attribute value as in the file itself, and what follows
// it is read too.
TEST_F(XMLConfigTest, AReferenceFromAnEntityReadsAsTheCharacter) {
  // A document whose entity expands to text holding a character reference, and the attribute value
  // that reading it must yield.
  struct TCase {
    const char *name;
    QByteArray content;
    const char16_t *value;
  };
  // Each replacement text writes its & as &#38;, so the entity holds a reference that is resolved
  // only where the entity is used: "a&#38;#38;b" is stored as a&#38;b and reads in the attribute
  // as a&b. In the second-entity case, n holds x&m;y&m;#38;. Each &m; expands to &#38; and then to
  // &, and the trailing #38; stays text, giving x&y&#38;.
  const TCase cases[] = {
      {"an escaped ampersand",
       R"(<!DOCTYPE config [<!ENTITY n "a&#38;#38;b">]><config><window left="100"/>)"
       R"(<currency value="&n;" result="kept"/></config>)",
       u"a&b"},
      {"decimal references to markup characters",
       R"(<!DOCTYPE config [<!ENTITY n "&#38;#60;&#38;#34;&#38;#39;&#38;#62;&#38;#59;">]>)"
       R"(<config><window left="100"/><currency value="&n;" result="kept"/></config>)",
       u"<\"'>;"},
      {"hex references, in a single-quoted value",
       R"(<!DOCTYPE config [<!ENTITY n "&#38;#x20AC;&#38;#x27;&#38;#x1F600;&#38;#xa;">]>)"
       R"(<config><window left="100"/><currency value='&n;' result="kept"/></config>)",
       u"\u20AC'\U0001F600\n"},
      {"through a second entity",
       R"(<!DOCTYPE config [<!ENTITY m "&#38;#38;"><!ENTITY n "x&m;y&m;#38;">]>)"
       R"(<config><window left="100"/><currency value="&n;" result="kept"/></config>)",
       u"x&y&#38;"},
      {"with an outside document type as well",
       R"(<!DOCTYPE config SYSTEM "config.dtd" [<!ENTITY n "a&#38;#38;b">]><config>)"
       R"(<window left="100"/><currency value="&n;" result="kept"/></config>)",
       u"a&b"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TXMLConfig store;
    // Each document must read without error, including the one that also names an outside document
    // type.
    EXPECT_EQ(OpenWith(store, c.content), "<no error>");
    EXPECT_EQ(store.GetValue(u"currency/value", QString()), QString::fromUtf16(c.value));
    // result comes after the expanded value in the same element, so reading went on past the
    // expansion.
    EXPECT_EQ(store.GetValue(u"currency/result", QString()), u"kept");
    EXPECT_EQ(store.GetValue(u"window/left", -1), 100);

    // The exit writes the characters, which the next start reads back.
    store.SetValue(u"window/left", 30);
    EXPECT_NO_THROW(store.Flush());
    TXMLConfig next;
    EXPECT_EQ(OpenStore(next, path_), "<no error>") << ReadBytes(path_).toStdString();
    EXPECT_EQ(next.GetValue(u"currency/value", QString()), QString::fromUtf16(c.value));
    EXPECT_EQ(next.GetValue(u"currency/result", QString()), u"kept");
    EXPECT_EQ(next.GetValue(u"window/left", -1), 30);
  }
}

// The declaration's encoding decides how bytes that are no UTF-8 read: as
// Latin-1 where it names that, as an encoding error where it names UTF-8 or
// nothing.
TEST_F(XMLConfigTest, TheDeclaredEncodingDecidesHowTheBytesRead) {
  // é, which the body below holds as the single byte E9.
  const QString latin = QStringLiteral("caf\u00E9");
  struct TCase {
    const char *name;
    QByteArray declaration;
    bool latin1;
  };
  // Encoding names are compared without regard to case, with either quote and with spaces around
  // =. UTF8 without the hyphen is not a Latin-1 name, so the byte stays an encoding error, and a
  // byte order mark before the declaration does not change that.
  const TCase cases[] = {
      {"no declaration", "", false},
      {"no encoding named", "<?xml version=\"1.0\"?>", false},
      {"utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", false},
      {"UTF8 in single quotes, spaced", "<?xml version='1.0' encoding = 'UTF8' ?>", false},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", true},
      {"iso-8859-1 in single quotes, spaced", "<?xml version='1.0' encoding = 'iso-8859-1'?>",
       true},
      {"a byte order mark first", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>", false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    // E9 followed by a quote is not a valid UTF-8 sequence, so only a Latin-1 reading accepts the
    // byte.
    const QByteArray body = "<config><currency result=\"caf\xE9\"/></config>";
    TXMLConfig store;
    const std::string error = OpenWith(store, c.declaration + body);
    if (c.latin1) {
      EXPECT_EQ(error, "<no error>");
      EXPECT_EQ(store.GetValue(u"currency/result", QString()), latin);
    } else {
      // The message also carries the URL and a position, so only its end is searched for.
      EXPECT_NE(error.find("Encountered incorrectly encoded content."), std::string::npos) << error;
    }
  }
  // Only the declaration names the encoding: a word of the document does not.
  TXMLConfig store;
  // An encoding attribute on the root is ordinary data and does not change how the bytes are read.
  const std::string error = OpenWith(store,
                                     "<?xml version=\"1.0\"?><config encoding=\"ISO-8859-1\">"
                                     "<currency result=\"caf\xE9\"/></config>");
  EXPECT_NE(error.find("Encountered incorrectly encoded content."), std::string::npos) << error;
}

// The wrong root is written back as it was read, so the next start that expects config fails the
// same way, yet still reads the value the exit wrote.
TEST_F(XMLConfigTest, WrongRootGivesTheSameErrorAtTheNextStart) {
  TXMLConfig store;
  ASSERT_EQ(OpenWith(store, "<CONFIG/>"), "XML file has wrong root element name");
  store.SetValue(u"window/left", 1);
  // The write keeps the CONFIG root of the partial tree and adds window left="1".
  store.Flush();
  TXMLConfig next;
  next.SetRootName(QStringLiteral("config"));
  EXPECT_THROW(next.SetFilename(path_), EXMLConfigError);
  // The failed read still leaves what it read, here the value the previous run wrote.
  EXPECT_EQ(next.GetValue(u"window/left", -1), 1);
}

// Where the file name points to a folder or a pipe, opening reports an error at once, values live
// only in memory, and Flush neither throws nor puts a file there.
TEST_F(XMLConfigTest, NoRegularFileInPlaceOfTheFileIsNotReadNorWritten) {
  const struct {
    const char *name;
    int (*make)(const char *path);
  } kinds[] = {
      {"folder", [](const char *path) { return ::mkdir(path, 0700); }},
      {"pipe, which would block a read", [](const char *path) { return ::mkfifo(path, 0600); }},
  };
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Clear what the previous kind left: remove takes a file and rmdir an empty folder, and each
    // does nothing to the other kind.
    QFile::remove(path_);
    QDir().rmdir(path_);
    ASSERT_EQ(kind.make(QFile::encodeName(path_).constData()), 0);
    TXMLConfig store;
    EXPECT_EQ(OpenStore(store, path_), "Unable to open file \"" + path_.toStdString() + "\"");
    // Nothing was read, so the default comes back.
    EXPECT_EQ(store.GetValue(u"window/left", -1), -1);
    EXPECT_NO_THROW(store.SetValue(u"window/left", 30));
    EXPECT_EQ(store.GetValue(u"window/left", -1), 30);
    EXPECT_NO_THROW(store.Flush());
    // The mark stays set because nothing was written, and the folder or pipe is still in place.
    EXPECT_TRUE(store.Modified());
    EXPECT_FALSE(QFileInfo(path_).isFile());
  }
}

// The file's address goes into the message whole, whatever its folder is
// called.
TEST_F(XMLConfigTest, TheFileAddressInAMessageIsTakenWhole) {
  // Characters that mean something in a URL are escaped, ? as %3F and % as %25, while a blank
  // stays as it is. The folder a%1b%2 checks that the path is not used as an arg() pattern, where
  // %1 and %2 would be replaced.
  const struct {
    const char *folder;
    const char *inUrl;
  } cases[] = {
      {"q?x", "q%3Fx"}, {"50%", "50%25"}, {"a%1b%2", "a%251b%252"}, {"with blank", "with blank"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.folder);
    const QString folder = dir_.filePath(QString::fromUtf8(c.folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/tavolen.cfg");
    // The third line has the attribute x without =, so the reader stops at the > in pos 5 of that
    // line.
    WriteBytes(path, "<config>\n<window/>\n<a x>");
    TXMLConfig store;
    EXPECT_EQ(OpenStore(store, path), "In 'file://" + dir_.path().toStdString() + '/' + c.inUrl +
                                          "/tavolen.cfg' (line 3 pos 5): Expected '=', but got '>'.");
  }
}

}  // namespace
