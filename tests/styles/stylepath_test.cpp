/*
 * Checks how the running program's folder and a style file's path are derived from a program path
 * and a style name. AppDirOf keeps a path up to and including its last '/'. StylePathOf puts the
 * name in that folder's Styles subfolder and adds .orcastyle only when the name has no extension
 * of its own. AppDir and StylePath, which take no program path, are checked against
 * QCoreApplication's folder for the running program.
 */
#include "platform/styles/stylepath.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

namespace {

struct TAppDirCase {
  const char *program;
  const char *folder;
};

TEST(AppDir, KeepsEverythingUpToTheLastSlash) {
  const TAppDirCase cases[] = {
      {"/opt/Apps/Conv/conv", "/opt/Apps/Conv/"},
      {"/conv", "/"},
      {"conv", ""},
      {"", ""},
      {"rel/dir/conv", "rel/dir/"},
      // Backslash and colon are ordinary file-name characters here.
      {"C:\\Apps\\Conv\\conv.exe", ""},
      {"/opt/a:b\\c/conv", "/opt/a:b\\c/"},
  };
  for (const TAppDirCase &c : cases) {
    SCOPED_TRACE(c.program);
    // Only '/' ends the folder, so a name with no '/' gives an empty folder, and so does the
    // Windows-style path.
    EXPECT_EQ(tavolen::AppDirOf(QString::fromUtf8(c.program)), QString::fromUtf8(c.folder));
  }
}

TEST(AppDir, IsTheRunningProgramsFolder) {
  // AppDir ends in '/', unlike applicationDirPath, so a file name can be appended to it directly.
  EXPECT_EQ(tavolen::AppDir(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

struct TStylePathCase {
  const char *name;
  const char *path;
};

TEST(StylePath, AppendsTheExtensionOnlyToANameWithoutOne) {
  const TStylePathCase cases[] = {
      {"air", "/opt/Apps/Conv/Styles/air.orcastyle"},
      {"air.txt", "/opt/Apps/Conv/Styles/air.txt"},
      {"air.", "/opt/Apps/Conv/Styles/air."},
      {".air", "/opt/Apps/Conv/Styles/.air"},
      // A "/" after the last "." ends the extension test.
      {"a.b/c", "/opt/Apps/Conv/Styles/a.b/c.orcastyle"},
      {"a/b.c", "/opt/Apps/Conv/Styles/a/b.c"},
      {"", "/opt/Apps/Conv/Styles/.orcastyle"},
      // "\" and ":" do not end it here.
      {"a.b\\c", "/opt/Apps/Conv/Styles/a.b\\c"},
      {"a:b", "/opt/Apps/Conv/Styles/a:b.orcastyle"},
      {"Vista", "/opt/Apps/Conv/Styles/Vista.orcastyle"},
  };
  for (const TStylePathCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is always '/opt/Apps/Conv/'. For 'a.b/c' the last '.' comes before the last '/',
    // so the name counts as having no extension and gets one. An empty name still gets the
    // extension.
    EXPECT_EQ(
        tavolen::StylePathOf(QStringLiteral("/opt/Apps/Conv/conv"), QString::fromUtf8(c.name)),
        QString::fromUtf8(c.path));
  }
}

TEST(StylePath, WithoutAFolderTheStyleFolderIsRelative) {
  // A bare program name has an empty folder, so the path stays relative to the current directory.
  EXPECT_EQ(tavolen::StylePathOf(QStringLiteral("conv"), QStringLiteral("air")),
            QStringLiteral("Styles/air.orcastyle"));
}

TEST(StylePath, LiesBesideTheRunningProgram) {
  EXPECT_EQ(tavolen::StylePath(QStringLiteral("vista")),
            QCoreApplication::applicationDirPath() + QStringLiteral("/Styles/vista.orcastyle"));
}

}  // namespace
