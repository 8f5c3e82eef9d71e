#pragma once

// The fixture of the window's tests: the form in a settings folder of the
// test's own, with the error report and the browser answered by the test.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mainunit.h"
#include "platform/application.h"
#include "testprogram.h"

namespace tavolen::test {

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FHome.isValid());
    qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
    FPreviousDialog = App()->SetErrorDialog([this](const QString &title, const QString &message) {
      FReports.push_back({title, message});
      return FAnswer;
    });
    FPreviousOpener = App()->SetUrlOpener([this](const QString &url) {
      FOpened << url;
      return true;
    });
  }

  void TearDown() override {
    FForm.reset();
    App()->SetErrorDialog(FPreviousDialog);
    App()->SetUrlOpener(FPreviousOpener);
  }

  static TApplication *App() { return TApplication::Instance(); }

  void CreateForm() {
    FForm = std::make_unique<TTavolenForm>();
    // Nothing listens there, so the list load fails at once if it runs.
    FForm->SetRateHost(QStringLiteral("127.0.0.1:1"));
  }

  void ShowForm() {
    FForm->show();
    QApplication::setActiveWindow(FForm.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
  }

  QString SettingsFile() const { return FHome.path() + "/tavolen/tavolen.cfg"; }

  void WriteSettings(const QByteArray &text) {
    ASSERT_TRUE(QDir().mkpath(FHome.path() + "/tavolen"));
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QByteArray ReadSettings() const { return tavolen::test::ReadWholeFile(SettingsFile()); }

  // A click at a place of the window, found by the window's own hit testing.
  void ClickAt(QWidget *target) {
    const QPoint centre = target->mapTo(FForm.get(), target->rect().center());
    QTest::mouseClick(FForm->windowHandle(), Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
  }

  void HideOverlay() {
    FForm->Rectangle1->hide();
    FForm->Rectangle2->hide();
  }

  struct Report {
    QString title;
    QString message;
  };
  QTemporaryDir FHome;
  std::unique_ptr<TTavolenForm> FForm;
  std::vector<Report> FReports;
  QStringList FOpened;
  TApplication::TErrorChoice FAnswer = TApplication::TErrorChoice::Ok;
  TApplication::TErrorDialog FPreviousDialog;
  TApplication::TUrlOpener FPreviousOpener;
};

}  // namespace tavolen::test
