// The store under a failing disk: folders and files it may not touch, a full
// file system and a kill in the middle of a write.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "config_test_util.h"
#include "platform/config/xmlconfig.h"

namespace {

using configtest::ErrorOf;
using configtest::OpenStore;
using configtest::ReadBytes;
using configtest::WriteBytes;

// Root ignores permission bits; dropping the two overriding capabilities
// from this thread's effective set makes them bind for the test's scope.
class ScopedPermissions {
 public:
  ScopedPermissions() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    changed_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ScopedPermissions() {
    if (changed_) syscall(SYS_capset, &header_, saved_);
  }
  ScopedPermissions(const ScopedPermissions &) = delete;
  ScopedPermissions &operator=(const ScopedPermissions &) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

// Whether a file without permissions really stays closed to this thread.
bool PermissionsBind(const QString &dir) {
  const QString probe = dir + QStringLiteral("/probe");
  WriteBytes(probe, "x");
  ::chmod(QFile::encodeName(probe).constData(), 0);
  const bool binds = !QFile(probe).open(QIODevice::ReadOnly);
  ::chmod(QFile::encodeName(probe).constData(), 0600);
  QFile::remove(probe);
  return binds;
}

void Chmod(const QString &path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << std::strerror(errno);
}

class XMLConfigDiskTest : public testing::Test {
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

TEST_F(XMLConfigDiskTest, UnreadableFileIsReportedAndNotOverwritten) {
  const QByteArray old = WriteOldFile(path_);
  Chmod(path_, 0);
  {
    ScopedPermissions permissions;
    if (!PermissionsBind(dir_.path())) GTEST_SKIP() << "permission bits do not bind here";
    TXMLConfig store;
    EXPECT_EQ(OpenStore(store, path_), "Unable to open file \"" + path_.toStdString() + "\"");
    EXPECT_EQ(store.Filename(), path_);
    EXPECT_EQ(store.GetValue(u"window/left", -1), -1);
    EXPECT_NO_THROW(store.SetValue(u"window/left", 30));
    EXPECT_NO_THROW(store.SetValue(u"currency/value", QStringLiteral("new")));
    EXPECT_NO_THROW(store.Flush());
    EXPECT_NO_THROW(store.Flush());
  }
  Chmod(path_, 0600);
  EXPECT_EQ(ReadBytes(path_), old);
}

TEST_F(XMLConfigDiskTest, ReadOnlyFolderFailsTheWriteAndKeepsFileAndMark) {
  const QString folder = dir_.filePath(QStringLiteral("tavolen"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString path = folder + QStringLiteral("/tavolen.cfg");
  const QByteArray old = WriteOldFile(path);

  TXMLConfig store;
  ASSERT_EQ(OpenStore(store, path), "<no error>");
  store.SetValue(u"currency/value", QStringLiteral("new"));
  Chmod(folder, 0555);
  {
    ScopedPermissions permissions;
    if (!PermissionsBind(dir_.path())) {
      Chmod(folder, 0755);
      GTEST_SKIP() << "permission bits do not bind here";
    }
    EXPECT_EQ(ErrorOf([&] { store.Flush(); }),
              "Unable to create file \"" + path.toStdString() + "\"");
    EXPECT_TRUE(store.Modified());
  }
  Chmod(folder, 0755);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"tavolen.cfg"});

  // The mark stayed, so the next write goes through.
  store.Flush();
  EXPECT_FALSE(store.Modified());
  TXMLConfig again;
  ASSERT_EQ(OpenStore(again, path), "<no error>");
  EXPECT_EQ(again.GetValue(u"currency/value", QString()), u"new");
}

// ---- A full disk, on a small tmpfs of the test's own

// Mounts stay in a mount namespace of this process where the kernel allows
// one, so that nothing is left mounted if the test dies.
bool PrivateMounts() {
  static const bool done = ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return done;
}

class FullDiskTest : public XMLConfigDiskTest {
 protected:
  void SetUp() override {
    XMLConfigDiskTest::SetUp();
    PrivateMounts();
    disk_ = dir_.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkdir(disk_));
    mounted_ = ::mount("tavolen-test", QFile::encodeName(disk_).constData(), "tmpfs",
                       MS_NOSUID | MS_NODEV, "size=128k,mode=0700") == 0;
    if (!mounted_) GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  void TearDown() override {
    if (mounted_) ::umount2(QFile::encodeName(disk_).constData(), MNT_DETACH);
  }

  // Fills the disk up to `room` free bytes.
  void Fill(qint64 room) {
    struct statvfs s {};
    ASSERT_EQ(::statvfs(QFile::encodeName(disk_).constData(), &s), 0);
    const qint64 free = static_cast<qint64>(s.f_bavail) * static_cast<qint64>(s.f_frsize);
    ASSERT_GT(free, room);
    WriteBytes(disk_ + QStringLiteral("/filler"), QByteArray(free - room, 'f'));
  }

  QString disk_;
  bool mounted_ = false;
};

struct FullDiskCase {
  const char *name;
  qint64 room;     // free bytes left on the disk
  qsizetype size;  // size of the new text
};

const FullDiskCase kFullDiskCases[] = {
    // Small enough to sit in the file's buffer: only the final flush fails.
    {"fails at the final flush", 4096, 10000},
    {"fails in a write", 8192, 100000},
    {"no room at all", 0, 100},
};

TEST_F(FullDiskTest, FullDiskKeepsTheOldFileWhole) {
  const QString path = disk_ + QStringLiteral("/tavolen.cfg");
  const QByteArray old = WriteOldFile(path);
  for (const FullDiskCase &c : kFullDiskCases) {
    SCOPED_TRACE(c.name);
    Fill(c.room);
    TXMLConfig store;
    ASSERT_EQ(OpenStore(store, path), "<no error>");
    store.SetValue(u"currency/result", QString(c.size, u'r'));
    EXPECT_EQ(ErrorOf([&] { store.Flush(); }),
              "Unable to write file \"" + path.toStdString() + "\"");
    EXPECT_TRUE(store.Modified());
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(QDir(disk_).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"filler", "tavolen.cfg"}))
        << "the new file is removed";

    QFile::remove(disk_ + QStringLiteral("/filler"));
    store.Flush();
    EXPECT_FALSE(store.Modified());
    TXMLConfig again;
    ASSERT_EQ(OpenStore(again, path), "<no error>");
    EXPECT_EQ(again.GetValue(u"currency/result", QString()).size(), c.size);
    QFile::remove(path);
    ASSERT_EQ(WriteOldFile(path), old);
  }
}

// ---- A kill in the middle of a write

QString Payload(int n) {
  return QString::number(n).repeated(40000 / (QString::number(n).size() + 1) + 1);
}

// Runs in the child: rewrites the file with ever new values until killed.
[[noreturn]] void Writer(const QString &path, int readyFd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(30);
  TXMLConfig store;
  OpenStore(store, path);
  int n = store.GetValue(u"data/n", 0);
  bool told = false;
  for (;;) {
    ++n;
    store.SetValue(u"data/n", n);
    store.SetValue(u"data/payload", Payload(n));
    if (!told) {
      told = ::write(readyFd, "r", 1) == 1;
      ::close(readyFd);
    }
    try {
      store.Flush();
    } catch (...) {
      ::_exit(3);
    }
  }
}

TEST_F(XMLConfigDiskTest, KillDuringWriteNeverLeavesADamagedFile) {
  {
    TXMLConfig store;
    ASSERT_EQ(OpenStore(store, path_), "<no error>");
    store.SetValue(u"data/n", 0);
    store.SetValue(u"data/payload", Payload(0));
    store.Flush();
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, 6000);

  QElapsedTimer clock;
  clock.start();
  int kills = 0;
  int advanced = 0;
  int last = 0;
  while (kills < 300 && clock.elapsed() < 20000) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      Writer(path_, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(delayUs(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
    ++kills;

    TXMLConfig check;
    ASSERT_EQ(OpenStore(check, path_), "<no error>") << "after kill " << kills;
    const int n = check.GetValue(u"data/n", -1);
    ASSERT_GE(n, 0);
    ASSERT_EQ(check.GetValue(u"data/payload", QString()), Payload(n)) << "after kill " << kills;
    if (n != last) ++advanced;
    last = n;
  }
  RecordProperty("kills", kills);
  RecordProperty("advanced", advanced);
  EXPECT_GE(kills, 100);
  // Kills that never met a finished write prove little; most runs must have
  // written, so the kills fell among writes.
  EXPECT_GE(advanced, kills / 10) << kills << " kills";
}

}  // namespace
