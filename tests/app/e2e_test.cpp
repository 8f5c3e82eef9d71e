// The real program, built to reach the sample rate service on a fixed port of
// 127.0.0.1, started on the offscreen platform and ended by SIGTERM. Program
// and service run in a network namespace of the test's own, so the port is
// private to this run and two runs side by side do not meet.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "fakeservice.h"
#include "sampleservice.h"
#include "testprogram.h"

namespace {

bool WriteTo(const char *path, const std::string &text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Moves this thread, and what it starts from now on, into a new network
// namespace with its loopback up. Without the right to make one directly,
// a user namespace of our own gives it. Returns why it failed, or "".
std::string EnterPrivateNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      return std::string("unshare: ") + std::strerror(errno);
    if (!WriteTo("/proc/self/setgroups", "deny") ||
        !WriteTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return std::string("user namespace maps: ") + std::strerror(errno);
  }
  const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = ::ioctl(sock, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ::ioctl(sock, SIOCSIFFLAGS, &request) == 0);
  const int error = errno;
  ::close(sock);
  return up ? "" : std::string("loopback up: ") + std::strerror(error);
}

class ProgramRun : public testing::Test {
 protected:
  static void SetUpTestSuite() { FNetworkError = new std::string(EnterPrivateNetwork()); }
  static void TearDownTestSuite() { delete FNetworkError; }

  void SetUp() override {
    if (!FNetworkError->empty())
      GTEST_SKIP() << "no private network namespace: " << *FNetworkError;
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

  static inline std::string *FNetworkError = nullptr;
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
    // closes, whenever the signal comes: an answer that is here is read.
    RunUntil([&] { return service.RepliesDone() >= 1; });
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

  // Without the page the lists never load: their positions stay as stored.
  // The service closes without an answer; its request shows the program is
  // in its message loop, where the signal is caught.
  WriteSettings(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>"
      "<currency value=\"12\" from=\"7\" to=\"9\"/></config>\n");
  {
    tavolen::fake::Service service(TAVOLEN_E2E_PORT);
    service.SetHandler([](const tavolen::fake::Request &) { return tavolen::fake::Reply().Close(); });
    RunUntil([&] { return service.RequestCount() >= 1; });
  }
  const QByteArray second = ReadSettings();
  EXPECT_TRUE(second.contains("from=\"7\"")) << second.constData();
  EXPECT_TRUE(second.contains("to=\"9\"")) << second.constData();
  EXPECT_TRUE(second.contains("<window")) << second.constData();
}

// A signal while the lists download from a service that does not answer:
// the program ends at once, not when the request's wait limit runs out.
TEST_F(ProgramRun, ASignalDuringTheListDownloadEndsTheProgramAtOnce) {
  WriteSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>"
                "<currency value=\"5\" from=\"2\"/></config>\n");
  {
    tavolen::fake::Service service(TAVOLEN_E2E_PORT);
    service.SetHandler([](const tavolen::fake::Request &) { return tavolen::fake::Reply().Stall(-1); });
    RunUntil([&] { return service.RequestCount() >= 1; });
  }
  const QByteArray saved = ReadSettings();
  EXPECT_TRUE(saved.contains("<window")) << saved.constData();
  EXPECT_TRUE(saved.contains("from=\"2\"")) << saved.constData();
}

}  // namespace
