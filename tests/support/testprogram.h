#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace tavolen::test {

// The environment for starting the real program: a home and settings folder
// of the test's own, on the offscreen platform.
inline QProcessEnvironment ProgramEnvironment(const QString &home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

// The file's bytes, or nothing when it cannot be read.
inline QByteArray ReadWholeFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace tavolen::test
