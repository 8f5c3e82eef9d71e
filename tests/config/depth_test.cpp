// A deeply nested settings file costs work in proportion to its size, in
// reading and in writing: counted in instructions, which do not depend on the
// machine's speed or load, at one depth and at four times it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>

namespace {

struct Work {
  double instructions = 0;
  double bytes = 0;
  std::string error;
};

Work Measure(const QString &valgrind, int depth) {
  QTemporaryDir dir;
  Work work;
  if (!dir.isValid()) {
    work.error = "no scratch folder";
    return work;
  }
  QProcess probe;
  probe.start(valgrind, {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=/dev/null"),
                         QStringLiteral("--toggle-collect=ReadAndWriteSettings"),
                         QStringLiteral(TAVOLEN_DEPTH_PROBE), QString::number(depth), dir.path()});
  // Against a hang only: valgrind takes what the machine gives it.
  if (!probe.waitForFinished(240000)) {
    probe.kill();
    probe.waitForFinished();
    work.error = "the probe did not end";
    return work;
  }
  const QString out = QString::fromUtf8(probe.readAllStandardOutput());
  const QString err = QString::fromUtf8(probe.readAllStandardError());
  const auto collected = QRegularExpression(QStringLiteral("Collected : *([0-9]+)")).match(err);
  const auto written = QRegularExpression(QStringLiteral("written ([0-9]+)")).match(out);
  if (probe.exitCode() != 0 || !collected.hasMatch() || !written.hasMatch()) {
    work.error = (out + err).toStdString();
    return work;
  }
  work.instructions = collected.captured(1).toDouble();
  work.bytes = written.captured(1).toDouble();
  return work;
}

TEST(ConfigDepth, ReadingAndWritingGrowLinearlyWithTheDepth) {
  const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
  if (valgrind.isEmpty()) GTEST_SKIP() << "valgrind is not installed";
  constexpr int kDepth = 2000;
  const Work once = Measure(valgrind, kDepth);
  ASSERT_EQ(once.error, "");
  const Work four = Measure(valgrind, 4 * kDepth);
  ASSERT_EQ(four.error, "");
  // Linear work gives 4; work that grows with the depth squared, 16.
  const double instructions = four.instructions / once.instructions;
  const double bytes = four.bytes / once.bytes;
  RecordProperty("instructions_ratio", std::to_string(instructions));
  EXPECT_LT(instructions, 5.0) << once.instructions << " then " << four.instructions;
  EXPECT_GT(instructions, 3.0) << "the count does not follow the work";
  EXPECT_LT(bytes, 4.5) << once.bytes << " then " << four.bytes;
}

}  // namespace
