#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace tavolen::test {

// A temporary folder that a death test's child shares with its parent. The
// threadsafe style runs the test again in a new process that ends without
// destructors; that child takes the parent's folder from the environment
// instead of making its own, so the parent removes what the child wrote.
class ScratchDir {
 public:
  explicit ScratchDir(const char *role) : FVariable(QByteArray("TAVOLEN_TEST_SCRATCH_") + role) {
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
      FPath = qEnvironmentVariable(FVariable.constData());
      if (!FPath.isEmpty() && QDir(FPath).exists()) return;
    }
    FOwned.emplace();
    FPath = FOwned->isValid() ? FOwned->path() : QString();
    qputenv(FVariable.constData(), FPath.toLocal8Bit());
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  bool isValid() const { return !FPath.isEmpty(); }
  QString path() const { return FPath; }

 private:
  QByteArray FVariable;
  QString FPath;
  std::optional<QTemporaryDir> FOwned;
};

// Qt makes a runtime folder in TMPDIR when no session names one, and leaves
// it there. A test program run outside a session gets one for its run only.
class RuntimeDir {
 public:
  RuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    FDir.emplace("runtime");
    qputenv("XDG_RUNTIME_DIR", FDir->path().toLocal8Bit());
  }

 private:
  std::optional<ScratchDir> FDir;
};

}  // namespace tavolen::test
