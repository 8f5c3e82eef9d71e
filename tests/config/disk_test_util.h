#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "config_test_util.h"
#include "platform/config/xmlconfig.h"

namespace configtest {

inline void Chmod(const QString &path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << std::strerror(errno);
}

// A folder of the test's own, and a first file written through the store.
class DiskTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Writes a first file through the store and returns its bytes.
  QByteArray WriteOldFile(const QString &path) {
    TXMLConfig store;
    EXPECT_EQ(OpenStore(store, path), "<no error>");
    store.SetValue(u"window/left", 10);
    store.SetValue(u"currency/value", QStringLiteral("old"));
    store.Flush();
    return ReadBytes(path);
  }

  QTemporaryDir dir_;
  const QString path_ = dir_.filePath(QStringLiteral("tavolen.cfg"));
};

}  // namespace configtest
