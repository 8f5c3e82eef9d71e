// The real program, built to reach the sample rate service on a fixed port of
// 127.0.0.1, started on the offscreen platform and ended by SIGTERM.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakeservice.h"
#include "sampleservice.h"
#include "testprogram.h"

namespace {

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FHome.isValid());
    ASSERT_TRUE(QDir().mkpath(ConfigDir()));
  }

  QString ConfigDir() const { return FHome.path() + "/config/tavolen"; }

  void WriteSettings(const QByteArray &text) {
    QFile file(ConfigDir() + "/tavolen.cfg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QByteArray ReadSettings() const { return tavolen::test::ReadWholeFile(ConfigDir() + "/tavolen.cfg"); }

  // Starts the program; ready tells when it may be ended.
  void RunUntil(const std::function<bool()> &ready) {
    QProcess program;
    program.setProcessEnvironment(tavolen::test::ProgramEnvironment(FHome.path()));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TAVOLEN_E2E_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }

  QTemporaryDir FHome;
};

TEST_F(ProgramRun, StoredValuesComeBackAndTheListPositionsAreKept) {
  WriteSettings(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>"
      "<window left=\"40\" top=\"50\" style=\"2\"/>"
      "<currency value=\"12\" from=\"3\" result=\"earlier\"/><extra keep=\"yes\"/></config>\n");
  {
    tavolen::fake::Service service(TAVOLEN_E2E_PORT);
    const tavolen::sample::Converter converter(
        tavolen::sample::ParseRates(tavolen::sample::BuiltInRates()));
    service.Route("/finance/converter", [&converter](const tavolen::fake::Request &request) {
      const tavolen::sample::Page page = converter.Get(request.target);
      return tavolen::fake::Reply::Status(page.status, page.reason, page.body);
    });
    // Once the page has gone out the lists are filled before the window
    // closes, whenever the signal comes.
    RunUntil([&] { return service.RequestCount() >= 1 && service.ConnectionCount() >= 1; });
    ASSERT_EQ(service.RequestCount(), 1u);
    EXPECT_EQ(service.Requests()[0].target, "/finance/converter");
  }
  const QByteArray first = ReadSettings();
  for (const char *expected :
       {"left=\"40\"", "top=\"50\"", "style=\"2\"", "value=\"12\"", "from=\"3\"",
        // Not stored before: written because the target list was loaded.
        "to=\"0\"",
        "result=\"earlier\"", "keep=\"yes\""})
    EXPECT_TRUE(first.contains(expected)) << expected << " in " << first.constData();

  // Without the service the lists never load: their positions stay as stored.
  WriteSettings(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>"
      "<currency value=\"12\" from=\"7\" to=\"9\"/></config>\n");
  const auto started = std::chrono::steady_clock::now();
  RunUntil([&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(1500); });
  const QByteArray second = ReadSettings();
  EXPECT_TRUE(second.contains("from=\"7\"")) << second.constData();
  EXPECT_TRUE(second.contains("to=\"9\"")) << second.constData();
  EXPECT_TRUE(second.contains("<window")) << second.constData();
}

}  // namespace
