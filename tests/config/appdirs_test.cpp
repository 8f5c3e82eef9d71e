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
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", xdg_);
    Restore("HOME", home_);
    tavolen::SetOnGetApplicationName(nullptr);
  }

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

  const std::optional<QByteArray> xdg_ = Saved("XDG_CONFIG_HOME");
  const std::optional<QByteArray> home_ = Saved("HOME");
};

TEST_F(AppDirsTest, ApplicationNameComesFromTheInstalledHook) {
  EXPECT_EQ(tavolen::ApplicationName(), QCoreApplication::applicationName());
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
  const char *folder;  // nullptr: the program's folder
};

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
    Restore("XDG_CONFIG_HOME", c.xdg ? std::optional<QByteArray>(c.xdg) : std::nullopt);
    Restore("HOME", c.home ? std::optional<QByteArray>(c.home) : std::nullopt);
    const QString folder = c.folder ? QString::fromUtf8(c.folder) : programFolder;
    EXPECT_EQ(tavolen::GetAppConfigDir(), folder);
    EXPECT_EQ(tavolen::GetAppConfigFile(), folder + QStringLiteral("tavolen.cfg"));
  }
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
  EXPECT_TRUE(tavolen::ForceDirectories(deep)) << "an existing folder";

  const QString file = dir.filePath(QStringLiteral("plain"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_FALSE(tavolen::ForceDirectories(file + QStringLiteral("/below")));
  EXPECT_FALSE(tavolen::ForceDirectories(file));
  EXPECT_FALSE(tavolen::ForceDirectories(QString()));
}

}  // namespace
