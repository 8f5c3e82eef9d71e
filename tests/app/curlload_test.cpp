// libcurl is opened at the first request, not with the program: before it
// the process holds no libcurl, and a library that cannot be opened is an
// error of that request, shown in the standard error report.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "fakeservice.h"
#include "mainunit.h"
#include "platform/application.h"
#include "platform/lists/currencycombobox.h"
#include "platform/net/curllibrary.h"
#include "platform/net/httpsend.h"

namespace {

using tavolen::fake::Reply;
using tavolen::fake::Service;

bool CurlMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcurl");
}

const char kMissing[] = "libtavolen-missing-curl.so.4";
const std::string kMissingError = std::string("libcurl could not be loaded: ") + kMissing +
                                  ": cannot open shared object file: No such file or directory";

class CurlLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FHome.isValid());
    qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
    FService.SetHandler([](const tavolen::fake::Request &) { return Reply::Ok("<p>x</p>"); });
    FPrevious = TApplication::Instance()->SetErrorDialog(
        [this](const QString &, const QString &message) {
          FReports << message;
          return TApplication::TErrorChoice::Ok;
        });
  }
  void TearDown() override { TApplication::Instance()->SetErrorDialog(FPrevious); }

  QTemporaryDir FHome;
  Service FService;
  QStringList FReports;
  TApplication::TErrorDialog FPrevious;
};

TEST_F(CurlLoadTest, TheWindowStartsWithoutLibcurlAndLoadsItForTheListRequest) {
  auto form = std::make_unique<TTavolenForm>();
  form->SetRateHost(QStringLiteral("127.0.0.1:%1").arg(FService.Port()));
  EXPECT_FALSE(CurlMapped());
  EXPECT_FALSE(tavolen::CurlLoaded());
  ASSERT_TRUE(QTest::qWaitFor([&] { return FService.RequestCount() == 1; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->ConvertButton->isEnabled(); }, 10000));
  EXPECT_TRUE(CurlMapped());
  EXPECT_TRUE(tavolen::CurlLoaded());
  EXPECT_TRUE(FReports.isEmpty());
}

// The list load is the first request: its error reaches the report and no
// request goes out; the lists stay loading and Convert stays disabled.
TEST_F(CurlLoadTest, AMissingLibraryIsReportedAtTheFirstRequest) {
  tavolen::SetCurlLibraryName(kMissing);
  auto form = std::make_unique<TTavolenForm>();
  form->SetRateHost(QStringLiteral("127.0.0.1:%1").arg(FService.Port()));
  EXPECT_TRUE(FReports.isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FReports.isEmpty(); }, 10000));
  EXPECT_EQ(FReports, QStringList({QString::fromStdString(kMissingError)}));
  EXPECT_FALSE(form->ConvertButton->isEnabled());
  EXPECT_EQ(form->CurrencyFromComboBox->EntryText(0), "Loading...");
  EXPECT_FALSE(form->CurrencyFromComboBox->isEnabled());
  EXPECT_EQ(FService.ConnectionCount(), 0u);
  EXPECT_FALSE(tavolen::CurlLoaded());

  // Every later client gives the same error.
  try {
    THTTPSend http;
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(e.what(), kMissingError);
  }
  form.reset();
  EXPECT_EQ(FReports.size(), 1);
}

// A library that opens but is not libcurl is as unusable as a missing one.
TEST(CurlLoad, ALibraryWithoutLibcurlsFunctionsIsAnError) {
  tavolen::SetCurlLibraryName("libc.so.6");
  try {
    THTTPSend http;
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "libcurl could not be loaded: libc.so.6 has no curl_version_info");
  }
  EXPECT_FALSE(tavolen::CurlLoaded());
}

}  // namespace
