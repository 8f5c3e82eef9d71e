// The window's error report, the session manager's request and the signals
// that end the program, in this process.
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "mainunit.h"
#include "platform/application.h"
#include "qtprint.h"
#include "windowtest.h"

namespace {

using tavolen::test::WindowTest;

TEST_F(WindowTest, HandlerErrorIsReportedAndTheProgramGoesOn) {
  CreateForm();
  ShowForm();
  HideOverlay();
  App()->SetUrlOpener([](const QString &) -> bool { throw std::runtime_error("No browser"); });
  ClickAt(FForm->Label6);
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].title, "Tavolen Converter");
  EXPECT_EQ(FReports[0].message, "No browser");
  ClickAt(FForm->Label6);
  EXPECT_EQ(FReports.size(), 2u);
}

TEST_F(WindowTest, CancelInTheReportEndsTheProgramThroughFormDestroy) {
  CreateForm();
  ShowForm();
  HideOverlay();
  FAnswer = TApplication::TErrorChoice::Cancel;
  App()->SetUrlOpener([](const QString &) -> bool { throw std::runtime_error("No browser"); });
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(ClickAt(FForm->Label6), testing::ExitedWithCode(EXIT_FAILURE), "");
  // The child's FormDestroy wrote the settings before the program ended.
  EXPECT_TRUE(ReadSettings().contains("<window"));
}

TEST_F(WindowTest, ErrorInFormCreateStopsAtThatStep) {
  WriteSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG/>\n");
  CreateForm();
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].message, "XML file has wrong root element name");
  // LoadConfig restored nothing and the loading never began.
  EXPECT_EQ(FForm->CurrencyValueEdit->text(), "");
  EXPECT_EQ(FForm->CurrencyFromComboBox->Count(), 0);
  EXPECT_TRUE(FForm->CurrencyFromComboBox->isEnabled());
  EXPECT_TRUE(FForm->ConvertButton->isEnabled());
  EXPECT_FALSE(FForm->LoaderTimer.Enabled());
  EXPECT_EQ(FForm->FromListState(), TTavolenForm::TListState::Designed);
}

TEST_F(WindowTest, CancelInFormCreateEndsBeforeTheWindowShows) {
  WriteSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG/>\n");
  FAnswer = TApplication::TErrorChoice::Cancel;
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(CreateForm(), testing::ExitedWithCode(EXIT_FAILURE), "");
  // FormDestroy still ran: the values went under the file's own root.
  const QByteArray written = ReadSettings();
  EXPECT_TRUE(written.contains("<CONFIG")) << written.constData();
  EXPECT_TRUE(written.contains("<window")) << written.constData();
}

TEST_F(WindowTest, SessionManagerRequestSavesAndLeavesTheWindowAlone) {
  CreateForm();
  ShowForm();
  ASSERT_FALSE(QFile::exists(SettingsFile()));
  // Our handler never touches the manager; Qt offers no public way to make one.
  alignas(QSessionManager) char storage[sizeof(QSessionManager)] = {};
  emit qApp->commitDataRequest(*reinterpret_cast<QSessionManager *>(storage));
  EXPECT_TRUE(ReadSettings().contains("<window"));
  EXPECT_TRUE(FForm->isVisible());
}

TEST_F(WindowTest, TermSignalSavesThenClosesTheWindow) {
  CreateForm();
  ShowForm();
  App()->InstallTerminationSignals();
  ASSERT_FALSE(QFile::exists(SettingsFile()));
  std::raise(SIGTERM);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !FForm->isVisible(); }, 5000));
  EXPECT_TRUE(ReadSettings().contains("<window"));
}

// How often a text occurs in another.
int Occurrences(const std::string &text, const std::string &part) {
  int count = 0;
  for (std::string::size_type at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// After a signal nobody may be there to answer a report: the errors of its
// save and of FormDestroy's go to standard error. Without a signal, the
// session manager's save still reports its error and leaves the window.
TEST_F(WindowTest, ASignalWritesTheErrorsOfTheSavesToStandardErrorInsteadOfAReport) {
  struct Case {
    const char *name;
    int signal;  // 0: the session manager asks instead
  };
  const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"session manager", 0}};
  // The settings folder cannot be made where a file of its name stands.
  QFile blocker(FHome.path() + "/tavolen");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const std::string error = "tavolen: Unable to create file \"" + SettingsFile().toStdString() + "\"\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FReports.clear();
    CreateForm();
    ShowForm();
    ASSERT_TRUE(FReports.empty());
    testing::internal::CaptureStderr();
    if (c.signal) {
      std::raise(c.signal);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !FForm->isVisible(); }, 20000));
    } else {
      alignas(QSessionManager) char storage[sizeof(QSessionManager)] = {};
      emit qApp->commitDataRequest(*reinterpret_cast<QSessionManager *>(storage));
      EXPECT_TRUE(FForm->isVisible());
    }
    const std::size_t reportsOfTheSave = FReports.size();
    const bool failedBeforeDestroy = App()->EndFailed();
    FForm.reset();
    const std::string written = testing::internal::GetCapturedStderr();
    if (c.signal) {
      EXPECT_TRUE(FReports.empty());
      EXPECT_TRUE(failedBeforeDestroy);
      EXPECT_EQ(Occurrences(written, error), 2) << written;
    } else {
      EXPECT_EQ(reportsOfTheSave, 1u);
      ASSERT_EQ(FReports.size(), 2u);
      EXPECT_EQ(FReports[1].message.toStdString() + "\n", error.substr(std::string("tavolen: ").size()));
      // The manager's save may be followed by others; FormDestroy's is the last.
      EXPECT_FALSE(failedBeforeDestroy);
      EXPECT_TRUE(App()->EndFailed());
      EXPECT_EQ(Occurrences(written, error), 0) << written;
    }
  }
}

// The real report is open, in a nested message loop, when the signal comes:
// it closes unanswered, its text goes to standard error, the settings are
// saved, and Run ends at once without showing the window.
TEST_F(WindowTest, ASignalClosesAnOpenReportAndTheRunEnds) {
  struct Case {
    const char *name;
    int signal;
    std::function<void()> open;  // returns once the report has closed
    const char *message;
  };
  const Case cases[] = {
      {"start-up report", SIGHUP,
       [&] {
         WriteSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG/>\n");
         CreateForm();
       },
       "XML file has wrong root element name"},
      {"report of a handler's error", SIGTERM,
       [&] {
         CreateForm();
         ShowForm();
         HideOverlay();
         App()->SetUrlOpener([](const QString &) -> bool { throw std::runtime_error("No browser"); });
         ClickAt(FForm->Label6);
       },
       "No browser"},
  };
  App()->SetErrorDialog(FPreviousDialog);
  int exits = 0;
  App()->SetExitFunction([&](int) { ++exits; });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(SettingsFile());
    // Raises the signal once the report is up; a report still open long
    // after is closed here, so that a fault fails instead of hanging.
    QString shownText;
    bool stuck = false;
    QElapsedTimer sinceSignal;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box) return;
      if (!sinceSignal.isValid()) {
        shownText = box->text();
        sinceSignal.start();
        std::raise(c.signal);
      } else if (sinceSignal.elapsed() > 20000) {
        stuck = true;
        box->done(QMessageBox::Ok);
      }
    });
    watch.start();
    testing::internal::CaptureStderr();
    c.open();
    watch.stop();
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(shownText.startsWith(QLatin1String(c.message))) << shownText.toStdString();
    EXPECT_EQ(Occurrences(written, std::string("tavolen: ") + c.message + "\n"), 1) << written;
    EXPECT_TRUE(App()->EndingOnSignal());
    EXPECT_FALSE(App()->EndFailed());
    EXPECT_TRUE(ReadSettings().contains("<window")) << ReadSettings().constData();
    EXPECT_FALSE(FForm->isVisible());

    bool ranOn = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      ranOn = true;
      App()->quit();
    });
    guard.start(20000);
    EXPECT_EQ(App()->Run(), 0);
    EXPECT_FALSE(ranOn);
    EXPECT_FALSE(FForm->isVisible());
    FForm.reset();
    EXPECT_EQ(exits, 0);
  }
  App()->SetExitFunction([](int code) { std::exit(code); });
}

// A save that fails as the window goes makes the end a failure, whether its
// report was answered or a signal closed it. A file refused at start and
// kept on purpose is no failure.
TEST_F(WindowTest, ASaveThatFailsOnTheWayOutFailsTheEnd) {
  enum class Settings { Fine, FolderBlocked, RefusedAtStart };
  struct Case {
    const char *name;
    Settings settings;
    int signal;  // raised once FormDestroy's report is up; 0: OK is chosen
    bool failed;
  };
  const Case cases[] = {
      {"save fails, OK", Settings::FolderBlocked, 0, true},
      {"save fails, SIGTERM closes the report", Settings::FolderBlocked, SIGTERM, true},
      {"file refused at start and kept", Settings::RefusedAtStart, 0, false},
      {"save succeeds", Settings::Fine, 0, false},
  };
  const QByteArray refused =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- f\xFCr Tavolen -->\n<config/>\n";
  int exits = 0;
  App()->SetExitFunction([&](int) { ++exits; });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(FHome.path() + "/tavolen").removeRecursively();
    QFile::remove(FHome.path() + "/tavolen");
    if (c.settings == Settings::FolderBlocked) {
      // The settings folder cannot be made where a file of its name stands.
      QFile blocker(FHome.path() + "/tavolen");
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    if (c.settings == Settings::RefusedAtStart) WriteSettings(refused);
    FReports.clear();
    CreateForm();
    ShowForm();
    const std::size_t reportsAtStart = FReports.size();
    FForm->close();

    std::string written;
    if (c.signal) {
      App()->SetErrorDialog(FPreviousDialog);
      QTimer watch;
      watch.setInterval(10);
      bool raised = false;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (raised || !QApplication::activeModalWidget()) return;
        raised = true;
        std::raise(c.signal);
      });
      watch.start();
      testing::internal::CaptureStderr();
      FForm.reset();
      written = testing::internal::GetCapturedStderr();
      App()->SetErrorDialog([this](const QString &title, const QString &message) {
        FReports.push_back({title, message});
        return FAnswer;
      });
      EXPECT_TRUE(raised);
      // The report closed unanswered: its text is kept.
      EXPECT_NE(written.find("tavolen: Unable to create file"), std::string::npos) << written;
    } else {
      FForm.reset();
    }
    if (c.settings == Settings::FolderBlocked && !c.signal) {
      ASSERT_EQ(FReports.size(), 1u);
      EXPECT_TRUE(FReports[0].message.startsWith("Unable to create file")) << FReports[0].message.toStdString();
    } else {
      EXPECT_EQ(FReports.size(), reportsAtStart);
    }
    if (c.settings == Settings::RefusedAtStart) {
      EXPECT_EQ(ReadSettings(), refused);
    }
    EXPECT_EQ(App()->EndFailed(), c.failed);
  }
  EXPECT_EQ(exits, 0);
  App()->SetExitFunction([](int code) { std::exit(code); });
}

}  // namespace
