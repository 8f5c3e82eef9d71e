#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <exception>
#include <string>

#include "platform/config/xmlconfig.h"

namespace configtest {

inline void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("test setup: cannot write " + path.toStdString());
}

inline QByteArray ReadBytes(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// The message of what f throws, or "<no error>".
template <class F>
std::string ErrorOf(F &&f) {
  try {
    f();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "<no error>";
}

// A store as the window sets it up: root name "config", then the file.
inline std::string OpenStore(TXMLConfig &store, const QString &path) {
  store.SetRootName(QStringLiteral("config"));
  return ErrorOf([&] { store.SetFilename(path); });
}

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A folder of the test's own with the settings file's name in it.
class XMLConfigTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // A store opened on a file holding the given bytes.
  std::string OpenWith(TXMLConfig &store, const QByteArray &bytes) {
    WriteBytes(path_, bytes);
    return OpenStore(store, path_);
  }

  QString Url() const { return QStringLiteral("file://") + path_; }

  QTemporaryDir dir_;
  const QString path_ = dir_.filePath(QStringLiteral("tavolen.cfg"));
};

}  // namespace configtest
