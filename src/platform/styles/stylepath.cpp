#include "platform/styles/stylepath.h"

#include <QCoreApplication>

namespace tavolen {

QString AppDirOf(const QString &programPath) {
  const qsizetype slash = programPath.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : programPath.left(slash + 1);
}

QString AppDir() {
  // applicationFilePath() resolves /proc/self/exe, so a program started
  // through a symbolic link still finds the folder it really lies in.
  return AppDirOf(QCoreApplication::applicationFilePath());
}

bool HasExtension(const QString &name) {
  for (qsizetype i = name.size() - 1; i >= 0; --i) {
    if (name[i] == QLatin1Char('.')) return true;
    if (name[i] == QLatin1Char('/')) return false;
  }
  return false;
}

QString StylePathOf(const QString &programPath, const QString &name) {
  QString file = name;
  if (!HasExtension(file)) file += QLatin1String(kStyleExtension);
  return AppDirOf(programPath) + QLatin1String(kStyleFolder) + file;
}

QString StylePath(const QString &name) {
  return StylePathOf(QCoreApplication::applicationFilePath(), name);
}

}  // namespace tavolen
