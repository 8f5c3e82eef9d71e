/*
 * Checks how the program names itself, where its settings folder and file lie, how file names pass
 * between bytes and text, and how folders are made. The fixture saves XDG_CONFIG_HOME and HOME
 * when it is built and puts them back in TearDown, along with clearing the name hook, so a test
 * may set or unset both variables and install a hook freely. The folder tests install a hook
 * first, because the folder and file names follow whatever name the hook returns.
 */
#include "platform/config/appdirs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

namespace {

QString Tavolen() { return QStringLiteral("tavolen"); }
QString Other() { return QStringLiteral("other"); }

// Restores the variables and the name hook that a test changes.
class AppDirsTest : public testing::Test {
 protected:
  // Runs even after a failed expectation, so a changed variable or a left-over hook never leaks
  // into the next test.
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", xdg_);
    Restore("HOME", home_);
    tavolen::SetOnGetApplicationName(nullptr);
  }

  // Keeps "unset" apart from "set to empty", since the folder rules treat the two differently.
  static std::optional<QByteArray> Saved(const char *name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
  }
  static void Restore(const char *name, const std::optional<QByteArray> &value) {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }

  // Member initialisers run when the fixture is built, before the test body, so these hold the
  // values the test started with.
  const std::optional<QByteArray> xdg_ = Saved("XDG_CONFIG_HOME");
  const std::optional<QByteArray> home_ = Saved("HOME");
};

TEST_F(AppDirsTest, ApplicationNameComesFromTheInstalledHook) {
  EXPECT_EQ(tavolen::ApplicationName(), QCoreApplication::applicationName());
  // The hook wins over the application name without changing it.
  tavolen::SetOnGetApplicationName(Tavolen);
  EXPECT_EQ(tavolen::ApplicationName(), u"tavolen");
  EXPECT_NE(QCoreApplication::applicationName(), u"tavolen");
  tavolen::SetOnGetApplicationName(nullptr);
  EXPECT_EQ(tavolen::ApplicationName(), QCoreApplication::applicationName());
}

struct FolderCase {
  const char *name;
  const char *xdg;     // nullptr: unset
  const char *home;    // nullptr: unset
  // A folder always ends in a slash, and the file is that folder plus the application name and
  // ".cfg".
  const char *folder;  // nullptr: the program's folder
};

// An absolute XDG_CONFIG_HOME comes first; if it is unset, empty or relative, an absolute HOME
// plus ".config" is used; otherwise the program's own folder. A trailing slash is not doubled:
// "/srv/u/conf/" gives "/srv/u/conf/tavolen/".
const FolderCase kFolderCases[] = {
    {"XDG_CONFIG_HOME set", "/srv/u/conf", "/home/u", "/srv/u/conf/tavolen/"},
    {"XDG_CONFIG_HOME with a slash, no HOME", "/srv/u/conf/", nullptr, "/srv/u/conf/tavolen/"},
    {"XDG_CONFIG_HOME the root", "/", "/home/u", "/tavolen/"},
    {"HOME only", nullptr, "/home/u", "/home/u/.config/tavolen/"},
    {"XDG_CONFIG_HOME empty", "", "/home/u/", "/home/u/.config/tavolen/"},
    {"XDG_CONFIG_HOME relative is ignored", "conf", "/home/u", "/home/u/.config/tavolen/"},
    {"neither", nullptr, nullptr, nullptr},
    {"both empty", "", "", nullptr},
    {"HOME relative", nullptr, "home/u", nullptr},
};

TEST_F(AppDirsTest, SettingsFolderAndFile) {
  tavolen::SetOnGetApplicationName(Tavolen);
  const QString programFolder = QCoreApplication::applicationDirPath() + u'/';
  for (const FolderCase &c : kFolderCases) {
    SCOPED_TRACE(c.name);
    // Restore doubles as a setter here: a null pointer unsets the variable, so each case starts
    // from exactly its own two values.
    Restore("XDG_CONFIG_HOME", c.xdg ? std::optional<QByteArray>(c.xdg) : std::nullopt);
    Restore("HOME", c.home ? std::optional<QByteArray>(c.home) : std::nullopt);
    const QString folder = c.folder ? QString::fromUtf8(c.folder) : programFolder;
    EXPECT_EQ(tavolen::GetAppConfigDir(), folder);
    EXPECT_EQ(tavolen::GetAppConfigFile(), folder + QStringLiteral("tavolen.cfg"));
  }
}

TEST_F(AppDirsTest, FolderFromVariablesThatAreNotUtf8KeepsTheirBytes) {
  tavolen::SetOnGetApplicationName(Tavolen);
  qunsetenv("XDG_CONFIG_HOME");
  // The stray byte 0xFF must reach the file name unchanged rather than become a replacement
  // character.
  qputenv("HOME", QByteArray("/home/h\xFF"));
  EXPECT_EQ(tavolen::FileNameToBytes(tavolen::GetAppConfigFile()),
            QByteArray("/home/h\xFF/.config/tavolen/tavolen.cfg"));
  qputenv("XDG_CONFIG_HOME", QByteArray("/srv/\xE4\xF6/conf"));
  EXPECT_EQ(tavolen::FileNameToBytes(tavolen::GetAppConfigDir()),
            QByteArray("/srv/\xE4\xF6/conf/tavolen/"));
}

TEST_F(AppDirsTest, FileNamesGoBackToTheSameBytes) {
  const struct {
    const char *name;
    QByteArray bytes;
    const char16_t *text;  // as the program shows it
  } cases[] = {
      {"ASCII", "/home/u", u"/home/u"},
      {"UTF-8", "/home/\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"/home/\u00E4\u20AC\U0001F600"},
      {"a stray byte", "/h\xFF", u"/h\xDCFF"},
      {"Latin-1", "/\xE4\xF6", u"/\xDCE4\xDCF6"},
      {"cut sequence", "/\xE2\x82", u"/\xDCE2\xDC82"},
      {"overlong slash", "/\xC0\xAF", u"/\xDCC0\xDCAF"},
      {"encoded surrogate", "/\xED\xB3\xBF", u"/\xDCED\xDCB3\xDCBF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = tavolen::FileNameFromBytes(c.bytes);
    EXPECT_EQ(name, QString::fromUtf16(c.text));
    EXPECT_EQ(tavolen::FileNameToBytes(name), c.bytes);
  }
  // A surrogate pair whose low half lies in the escape range is a character.
  EXPECT_EQ(tavolen::FileNameToBytes(u"\U00010CFF"), QByteArray("\xF0\x90\xB3\xBF"));
}

TEST_F(AppDirsTest, FolderAndFileFollowTheApplicationName) {
  qputenv("XDG_CONFIG_HOME", "/srv/u/conf");
  tavolen::SetOnGetApplicationName(Other);
  EXPECT_EQ(tavolen::GetAppConfigDir(), u"/srv/u/conf/other/");
  EXPECT_EQ(tavolen::GetAppConfigFile(), u"/srv/u/conf/other/other.cfg");
}

TEST_F(AppDirsTest, ForceDirectoriesCreatesEveryMissingLevel) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString deep = dir.filePath(QStringLiteral("a/b/c/"));
  EXPECT_TRUE(tavolen::ForceDirectories(deep));
  EXPECT_TRUE(QFileInfo(deep).isDir());
  // Making a folder that already exists counts as success.
  EXPECT_TRUE(tavolen::ForceDirectories(deep)) << "an existing folder";

  const QString file = dir.filePath(QStringLiteral("plain"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // It fails when a plain file stands on the path or is the path itself, and on an empty name.
  EXPECT_FALSE(tavolen::ForceDirectories(file + QStringLiteral("/below")));
  EXPECT_FALSE(tavolen::ForceDirectories(file));
  EXPECT_FALSE(tavolen::ForceDirectories(QString()));
}

}  // namespace
