// The real program, started on the offscreen platform and ended by a signal.
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>

#include "testprogram.h"

namespace {

TEST(ProgramTest, TermSignalEndsTheProgramWithExitCodeZero) {
  QTemporaryDir home;
  QProcess program;
  program.setProcessEnvironment(tavolen::test::ProgramEnvironment(home.path()));
  program.start(QStringLiteral(TAVOLEN_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted());
  // The settings folder appears while the window is created, after the
  // signal handlers are in place.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(home.path() + "/config/tavolen").exists(); }, 20000));
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
  EXPECT_TRUE(QFile::exists(home.path() + "/config/tavolen/tavolen.cfg"));
}

// Whether the process catches these signals by now.
bool CatchesTheSignals(qint64 pid, std::initializer_list<int> wantedSignals = {SIGTERM, SIGHUP, SIGINT}) {
  const QByteArray status = tavolen::test::ReadWholeFile(QStringLiteral("/proc/%1/status").arg(pid));
  const QRegularExpressionMatch caught =
      QRegularExpression(QStringLiteral("^SigCgt:\\s*([0-9a-f]+)$"), QRegularExpression::MultilineOption)
          .match(QString::fromLatin1(status));
  if (!caught.hasMatch()) return false;
  const qulonglong mask = caught.captured(1).toULongLong(nullptr, 16);
  qulonglong wanted = 0;
  for (int signal : wantedSignals) wanted |= 1ull << (signal - 1);
  return (mask & wanted) == wanted;
}

// The texts of the reports that the program says it has on screen.
QStringList ShownReports(const QByteArray &standardError) {
  static const QString kShown = QStringLiteral("tavolen.report: shown: ");
  QStringList shown;
  for (const QString &line : QString::fromLocal8Bit(standardError).split(QLatin1Char('\n')))
    if (line.startsWith(kShown)) shown << line.mid(kShown.size());
  return shown;
}

// The program in each state a signal may find it in: idle, with the start-up
// report open (before its message loop runs), with a report of a handler's
// error open, and with a save that cannot be written. Every time it ends
// promptly; the status tells whether the save succeeded, and an error
// goes to standard error instead of into a report.
TEST(ProgramTest, ASignalEndsTheProgramInEveryState) {
  enum class Start { Idle, NotWellFormedSettings, WrongRoot, UnusableLibcurl };
  struct Case {
    const char *name;
    Start start;
    bool saveFails;
    int signal;
    const char *reported;  // what the report's text holds; nullptr: no report
  };
  const Case cases[] = {
      {"idle, SIGTERM", Start::Idle, false, SIGTERM, nullptr},
      {"idle, SIGHUP", Start::Idle, false, SIGHUP, nullptr},
      {"idle, SIGINT", Start::Idle, false, SIGINT, nullptr},
      {"start-up report, SIGTERM", Start::NotWellFormedSettings, false, SIGTERM, "tavolen.cfg"},
      {"start-up report, SIGINT", Start::NotWellFormedSettings, false, SIGINT, "tavolen.cfg"},
      {"start-up report, SIGHUP", Start::WrongRoot, false, SIGHUP, "XML file has wrong root element name"},
      {"handler's report, SIGTERM", Start::UnusableLibcurl, false, SIGTERM, "libcurl could not be loaded: "},
      {"failing save, SIGTERM", Start::Idle, true, SIGTERM, nullptr},
      {"failing save, SIGHUP", Start::Idle, true, SIGHUP, nullptr},
      {"failing save, SIGINT", Start::Idle, true, SIGINT, nullptr},
      {"failing save with a handler's report, SIGHUP", Start::UnusableLibcurl, true, SIGHUP,
       "libcurl could not be loaded: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.path() + "/config";
    const QString settings = config + "/tavolen/tavolen.cfg";
    ASSERT_TRUE(QDir().mkpath(c.saveFails ? config : config + "/tavolen"));
    auto write = [](const QString &path, const QByteArray &text) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text);
    };
    // The settings folder cannot be made where a file of its name stands.
    if (c.saveFails) write(config + "/tavolen", "not a folder");
    if (c.start == Start::NotWellFormedSettings) write(settings, "<config><window left=\"1\"></config>");
    if (c.start == Start::WrongRoot) write(settings, "<?xml version=\"1.0\"?>\n<CONFIG/>\n");
    QProcessEnvironment env = tavolen::test::ProgramEnvironment(home.path());
    env.insert("QT_LOGGING_RULES", "tavolen.report.info=true");
    if (c.start == Start::UnusableLibcurl) {
      // The list load opens libcurl and fails; that error is reported.
      write(home.path() + "/libcurl.so.4", "");
      env.insert("LD_LIBRARY_PATH", home.path());
    }

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TAVOLEN_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray standardError;
    auto readError = [&] {
      standardError += program.readAllStandardError();
      return program.state() == QProcess::NotRunning;
    };
    if (c.reported) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return readError() || !ShownReports(standardError).isEmpty(); }, 20000))
          << standardError.constData();
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return readError() || CatchesTheSignals(program.processId()); }, 20000))
          << "the signals are not caught";
    }
    ASSERT_EQ(program.state(), QProcess::Running) << standardError.constData();
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), c.signal), 0);
    const bool ended = program.waitForFinished(20000);
    readError();
    if (!ended) {
      ADD_FAILURE() << "still running: " << standardError.constData();
      program.kill();
      program.waitForFinished(20000);
      continue;
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.saveFails ? 1 : 0) << standardError.constData();

    const QStringList shown = ShownReports(standardError);
    const QString text = u'\n' + QString::fromLocal8Bit(standardError);
    if (c.reported) {
      ASSERT_EQ(shown.size(), 1) << standardError.constData();
      EXPECT_TRUE(shown[0].contains(QLatin1String(c.reported))) << shown[0].toStdString();
      // The report closed unanswered: its text is kept.
      EXPECT_EQ(text.count(QStringLiteral("\ntavolen: ") + shown[0] + u'\n'), 1) << standardError.constData();
    } else {
      EXPECT_TRUE(shown.isEmpty()) << standardError.constData();
    }
    const QString saveError = QStringLiteral("\ntavolen: Unable to create file \"%1\"\n").arg(settings);
    if (c.saveFails) {
      // The signal's save and FormDestroy's.
      EXPECT_EQ(text.count(saveError), 2) << standardError.constData();
      EXPECT_EQ(tavolen::test::ReadWholeFile(config + "/tavolen"), "not a folder");
    } else {
      EXPECT_EQ(text.count(saveError), 0) << standardError.constData();
      const QByteArray saved = tavolen::test::ReadWholeFile(settings);
      EXPECT_TRUE(saved.contains("<window left=")) << saved.constData();
      EXPECT_TRUE(saved.contains(c.start == Start::WrongRoot ? "</CONFIG>" : "</config>")) << saved.constData();
    }
  }
}

// Signals that follow the first while the program ends, sent until it is
// gone, so that they also meet its last steps: they change nothing, and the
// status is the one the first signal's end gives.
TEST(ProgramTest, FurtherSignalsWhileTheProgramEndsChangeNothing) {
  struct Case {
    const char *name;
    int first;
    int further;
    bool saveFails;
  };
  const Case cases[] = {
      {"SIGHUP, then SIGTERM", SIGHUP, SIGTERM, false},
      {"SIGTERM, then SIGINT", SIGTERM, SIGINT, false},
      {"SIGINT, then SIGHUP, failing save", SIGINT, SIGHUP, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.path() + "/config";
    ASSERT_TRUE(QDir().mkpath(config));
    if (c.saveFails) {
      // The settings folder cannot be made where a file of its name stands.
      QFile blocker(config + "/tavolen");
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QProcess program;
    program.setProcessEnvironment(tavolen::test::ProgramEnvironment(home.path()));
    program.start(QStringLiteral(TAVOLEN_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    const auto pid = static_cast<pid_t>(program.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() != QProcess::Running || CatchesTheSignals(pid, {c.first, c.further}); },
                                20000));
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().constData();
    ASSERT_EQ(::kill(pid, c.first), 0);
    // Until waitForFinished has reaped it, the pid is still the program's.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    int sent = 0;
    while (!program.waitForFinished(1) && sinceFirst.elapsed() < 20000) {
      if (::kill(pid, c.further) == 0) ++sent;
    }
    if (program.state() != QProcess::NotRunning) {
      ADD_FAILURE() << "still running after " << sent << " further signals";
      program.kill();
      program.waitForFinished(20000);
      continue;
    }
    const QByteArray standardError = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "after " << sent << " further signals";
    EXPECT_EQ(program.exitCode(), c.saveFails ? 1 : 0) << standardError.constData();
    if (!c.saveFails) {
      EXPECT_TRUE(tavolen::test::ReadWholeFile(config + "/tavolen/tavolen.cfg").contains("<window left="));
    }
  }
}

}  // namespace
