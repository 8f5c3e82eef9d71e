#include "platform/config/appdirs.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>

namespace tavolen {
namespace {

std::atomic<QString (*)()> gOnGetApplicationName{nullptr};

// An environment variable that names a folder: set, not empty and absolute.
// The XDG rules say a relative path there is invalid and must be ignored;
// HOME is held to the same rule so the folder never depends on the working
// directory.
QString FolderFromEnv(const char *name) {
  const QString value = qEnvironmentVariable(name);
  if (value.isEmpty() || !QDir::isAbsolutePath(value)) return {};
  return QDir::cleanPath(value);
}

QString WithSlash(const QString &dir) { return dir.endsWith(u'/') ? dir : dir + u'/'; }

}  // namespace

void SetOnGetApplicationName(QString (*callback)()) { gOnGetApplicationName.store(callback); }

QString ApplicationName() {
  if (QString(*callback)() = gOnGetApplicationName.load()) return callback();
  return QCoreApplication::applicationName();
}

QString GetAppConfigDir() {
  // QStandardPaths would fall back to "/.config" without a home; the
  // program's folder is the better place then.
  QString base = FolderFromEnv("XDG_CONFIG_HOME");
  if (base.isEmpty()) {
    const QString home = FolderFromEnv("HOME");
    if (!home.isEmpty()) base = WithSlash(home) + QStringLiteral(".config");
  }
  if (base.isEmpty()) return WithSlash(QCoreApplication::applicationDirPath());
  return WithSlash(base) + ApplicationName() + u'/';
}

QString GetAppConfigFile() {
  return GetAppConfigDir() + ApplicationName() + QStringLiteral(".cfg");
}

bool ForceDirectories(const QString &dir) { return !dir.isEmpty() && QDir().mkpath(dir); }

}  // namespace tavolen
