#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QSessionManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "mainunit.h"
#include "platform/application.h"
#include "platform/lists/currencycombobox.h"
#include "platform/styles/stylepopupbox.h"
#include "qtprint.h"
#include "testprogram.h"

namespace {

// Gives each test its own settings folder and answers the error report.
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

TEST_F(WindowTest, FixedFrameWithCaption) {
  CreateForm();
  EXPECT_EQ(FForm->size(), QSize(326, 331));
  EXPECT_EQ(FForm->minimumSize(), FForm->maximumSize());
  const Qt::WindowFlags flags = FForm->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(FForm->windowTitle(), "Tavolen Converter");
  EXPECT_EQ(FForm->windowIcon().availableSizes().size(), 9);
}

// The icon and the logo are compiled in as raw pixels: they must be exactly
// the pictures in resources/, as decoding the PNGs would give them.
TEST_F(WindowTest, IconAndLogoAreThePixelsOfTheirPictures) {
  CreateForm();
  auto decoded = [](const QString &file) {
    return QImage(QStringLiteral(TAVOLEN_RESOURCES "/") + file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  const QIcon icon = FForm->windowIcon();
  for (int size : {256, 128, 96, 72, 64, 48, 32, 24, 16}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    const QImage expected = decoded(QStringLiteral("icons/tavolen-%1.png").arg(size));
    ASSERT_EQ(expected.size(), QSize(size, size));
    EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected);
  }
  const QImage logo = decoded(QStringLiteral("logo.png"));
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(FForm->Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), logo);
}

// The controls are created in the scene's font; each must still end in its
// own, and the form keep its font without passing it on.
TEST_F(WindowTest, FormSceneAndControlsKeepTheirFonts) {
  CreateForm();
  struct Case {
    QWidget *widget;
    const char *family;
    int pixels;
    bool bold;
  };
  const Case cases[] = {
      {FForm.get(), "Menlo", 13, false},
      {FForm->Root1, "Tahoma", 11, false},
      {FForm->Label1, "Tahoma", 11, false},
      {FForm->Label6, "Tahoma", 11, false},
      {FForm->ConvertButton, "Tahoma", 11, false},
      {FForm->CurrencyValueEdit, "Tahoma", 24, false},
      {FForm->CurrencyResultEdit, "Tahoma", 24, false},
      {FForm->Text1, "Tahoma", 20, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    EXPECT_EQ(c.widget->font().family(), c.family);
    EXPECT_EQ(c.widget->font().pixelSize(), c.pixels);
    EXPECT_EQ(c.widget->font().bold(), c.bold);
  }
}

TEST_F(WindowTest, ControlsStandWhereTheFormPutsThem) {
  CreateForm();
  struct Control {
    const char *name;
    QRect geometry;
    const char *text;  // nullptr: not checked
  };
  const Control controls[] = {
      {"ControlsScene", {0, 0, 326, 331}, nullptr},
      {"Root1", {0, 0, 326, 331}, nullptr},
      {"ToolBar1", {0, 0, 326, 47}, nullptr},
      {"StylePopupBox", {142, 14, 177, 21}, nullptr},
      {"Image1", {12, 4, 83, 40}, nullptr},
      {"AniIndicator1", {103, 6, 30, 35}, nullptr},
      {"ConvertButton", {123, 234, 80, 22}, "Convert"},
      {"CurrencyValueEdit", {68, 62, 220, 39}, nullptr},
      {"CurrencyFromComboBox", {68, 113, 220, 22}, nullptr},
      {"CurrencyToComboBox", {68, 147, 220, 22}, nullptr},
      {"CurrencyResultEdit", {68, 180, 220, 39}, nullptr},
      {"Label1", {10, 74, 52, 15}, "Value : "},
      {"Label2", {10, 116, 52, 15}, "From : "},
      {"Label3", {10, 150, 52, 15}, "To : "},
      {"Label4", {10, 192, 52, 15}, "Result : "},
      {"Label5", {53, 271, 220, 18}, nullptr},
      {"Label6", {53, 296, 220, 18}, "P o w e r e d   b y   Q t"},
      {"Rectangle1", {0, 47, 326, 284}, nullptr},
      {"Rectangle2", {23, 145, 280, 50}, nullptr},
      {"Text1", {4, 4, 272, 42}, "Please wait..."},
  };
  for (const Control &c : controls) {
    SCOPED_TRACE(c.name);
    auto *widget = FForm->findChild<QWidget *>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    if (c.text) {
      EXPECT_EQ(widget->property("text").toString(), QString::fromUtf8(c.text));
    }
  }
  EXPECT_TRUE(FForm->CurrencyResultEdit->isReadOnly());
  EXPECT_FALSE(FForm->CurrencyValueEdit->isReadOnly());
  EXPECT_FALSE(FForm->Image1->toolTip().isEmpty());
  EXPECT_FALSE(FForm->Image1->pixmap().isNull());
  EXPECT_EQ(FForm->Image1->pixmap().size(), QSize(83, 40));
  EXPECT_TRUE(FForm->Label5->text().contains(QLatin1String(tavolen::kMakerName)));
  EXPECT_EQ(FForm->Text1->font().family(), "Tahoma");
  EXPECT_FALSE(FForm->Rectangle1->isHidden());
  EXPECT_FALSE(FForm->Rectangle2->isHidden());
}

TEST_F(WindowTest, TabCyclesThroughEnabledControls) {
  CreateForm();
  ShowForm();
  auto cycle = [&] {
    QStringList visited;
    FForm->CurrencyValueEdit->setFocus();
    for (int i = 0; i < 7 && visited.size() < 7; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
      if (visited.back() == "CurrencyValueEdit") break;
    }
    return visited;
  };
  // While the lists load, the disabled controls are passed over.
  EXPECT_EQ(cycle(), QStringList({"CurrencyResultEdit", "PopupBox", "CurrencyValueEdit"}));

  FForm->CurrencyFromComboBox->setEnabled(true);
  FForm->CurrencyToComboBox->setEnabled(true);
  FForm->ConvertButton->setEnabled(true);
  EXPECT_EQ(cycle(), QStringList({"CurrencyFromComboBox", "CurrencyToComboBox", "CurrencyResultEdit",
                                  "ConvertButton", "PopupBox", "CurrencyValueEdit"}));
}

TEST_F(WindowTest, OverlayTakesTheMouseButNotTheKeyboard) {
  CreateForm();
  ShowForm();
  FForm->ConvertButton->setEnabled(true);
  QSignalSpy clicked(FForm->ConvertButton, &QPushButton::clicked);
  FForm->CurrencyResultEdit->setFocus();

  ClickAt(FForm->ConvertButton);
  ClickAt(FForm->CurrencyValueEdit);
  ClickAt(FForm->Label5);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(QApplication::focusWidget(), FForm->CurrencyResultEdit);
  EXPECT_TRUE(FOpened.isEmpty());

  FForm->CurrencyValueEdit->setFocus();
  FForm->CurrencyValueEdit->clear();
  QTest::keyClicks(FForm->CurrencyValueEdit, "12");
  EXPECT_EQ(FForm->CurrencyValueEdit->text(), "12");

  auto *popup = FForm->StylePopupBox->findChild<QComboBox *>("PopupBox");
  ASSERT_NE(popup, nullptr);
  ClickAt(popup);
  EXPECT_TRUE(popup->view()->isVisible());
  popup->hidePopup();

  // The same clicks reach the controls once the overlay has gone.
  HideOverlay();
  ClickAt(FForm->ConvertButton);
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(WindowTest, AmountBoxDropsTypedCharactersOutsideTheFilter) {
  CreateForm();
  ShowForm();
  TTextBox *box = FForm->CurrencyValueEdit;
  box->setFocus();
  struct Case {
    const char *typed;
    const char *text;
  };
  const Case cases[] = {
      {"a", ""}, {" ", ""}, {"/", ""}, {"x1y", "1"}, {"0123456789.,-+", "0123456789.,-+"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    box->clear();
    QTest::keyClicks(box, c.typed);
    EXPECT_EQ(box->text(), c.text);
  }
  box->clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("a b/1"));
  QTest::keySequence(box, QKeySequence::Paste);
  EXPECT_EQ(box->text(), "a b/1");
}

TEST_F(WindowTest, BusyIndicatorHasTwoStates) {
  CreateForm();
  ShowForm();
  FForm->HideBusy();
  EXPECT_FALSE(FForm->AniIndicator1->isVisible());
  FForm->ShowBusy();
  FForm->ShowBusy();
  EXPECT_TRUE(FForm->AniIndicator1->isVisible());
  EXPECT_TRUE(FForm->AniIndicator1->TimerActive());
  FForm->HideBusy();
  EXPECT_FALSE(FForm->AniIndicator1->isVisible());
  EXPECT_FALSE(FForm->AniIndicator1->Animating());
  EXPECT_FALSE(FForm->AniIndicator1->TimerActive());
}

TEST_F(WindowTest, LinkLabelsOpenTheirAddresses) {
  CreateForm();
  ShowForm();
  HideOverlay();
  ClickAt(FForm->Label5);
  ClickAt(FForm->Label6);
  EXPECT_EQ(FOpened, QStringList({tavolen::kMakerUrl, tavolen::kToolkitUrl}));
  for (const QString &url : FOpened) EXPECT_TRUE(url.startsWith("http://") && url.contains("/?ref="));
}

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

TEST_F(WindowTest, StoredStyleIsRestoredAndWrittenBack) {
  struct Case {
    const char *stored;  // nullptr: no such attribute
    int index;
    const char *text;
    TStyleResource TTavolenForm::*look;
    const char *written;
  };
  const Case cases[] = {
      {"5", 5, "Vista", &TTavolenForm::VistaStyle, "5"},
      {nullptr, 5, "Vista", &TTavolenForm::VistaStyle, "5"},
      {"2", 2, "Default", &TTavolenForm::DefaultStyle, "2"},
      {"-4", -1, "", &TTavolenForm::VistaStyle, "-1"},
      {"9", 9, "", &TTavolenForm::VistaStyle, "9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "absent");
    const QByteArray style = c.stored ? QByteArray(" style=\"") + c.stored + "\"" : QByteArray();
    WriteSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config><window left=\"10\"" + style +
                  "/></config>\n");
    CreateForm();
    auto *popup = FForm->StylePopupBox->findChild<TPopupBox *>("PopupBox");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(FForm->StylePopupBox->ItemIndex(), c.index);
    EXPECT_EQ(popup->Text(), c.text);
    EXPECT_EQ(FForm->ControlsSceneStyle.Style(), &(FForm.get()->*c.look));
    FForm.reset();
    EXPECT_TRUE(ReadSettings().contains(QByteArray("style=\"") + c.written + "\"")) << ReadSettings().constData();
  }
  EXPECT_TRUE(FReports.empty());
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

}  // namespace
