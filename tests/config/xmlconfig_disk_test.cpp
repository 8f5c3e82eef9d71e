// The store under a failing disk: a full file system and a kill in the
// middle of a write.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstring>
#include <random>
#include <string>

#include "config_test_util.h"
#include "disk_test_util.h"
#include "qtprint.h"
#include "platform/config/xmlconfig.h"

namespace {

using configtest::ErrorOf;
using configtest::OpenStore;
using configtest::ReadBytes;
using configtest::WriteBytes;

// One suite over both files of the target.
using XMLConfigDiskTest = configtest::DiskTest;

// ---- A full disk, on a small tmpfs of the test's own

// Mounts stay in a mount namespace of this process where the kernel allows
// one, so that nothing is left mounted if the test dies.
bool PrivateMounts() {
  static const bool done = ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return done;
}

// A tmpfs of the test's own in the test folder; without one, the folder
// stands in as a plain one.
class TmpfsTest : public XMLConfigDiskTest {
 protected:
  void MountDisk(const char *size) {
    PrivateMounts();
    disk_ = dir_.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkdir(disk_));
    const std::string options = std::string("mode=0700,size=") + size;
    mounted_ = ::mount("tavolen-test", QFile::encodeName(disk_).constData(), "tmpfs",
                       MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  void TearDown() override {
    if (mounted_) ::umount2(QFile::encodeName(disk_).constData(), MNT_DETACH);
  }

  QString disk_;
  bool mounted_ = false;
};

class FullDiskTest : public TmpfsTest {
 protected:
  void SetUp() override {
    XMLConfigDiskTest::SetUp();
    MountDisk("128k");
    if (!mounted_) GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }

  // Fills the disk up to `room` free bytes.
  void Fill(qint64 room) {
    struct statvfs s {};
    ASSERT_EQ(::statvfs(QFile::encodeName(disk_).constData(), &s), 0);
    const qint64 free = static_cast<qint64>(s.f_bavail) * static_cast<qint64>(s.f_frsize);
    ASSERT_GT(free, room);
    WriteBytes(disk_ + QStringLiteral("/filler"), QByteArray(free - room, 'f'));
  }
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

// ---- A kill between naming the new file and putting it in place

// Every rename of this program passes here; a child that is to die at the
// rename of a write sets the flag.
bool gDieAtRename = false;

}  // namespace

extern "C" int rename(const char *from, const char *to) noexcept {
  if (gDieAtRename) ::kill(::getpid(), SIGKILL);
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

QStringList Entries(const QString &folder) {
  QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  entries.sort();
  return entries;
}

TEST_F(XMLConfigDiskTest, ANewFileLeftByAKilledWriterGoesWithTheNextWrite) {
  const QByteArray old = WriteOldFile(path_);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TXMLConfig store;
    OpenStore(store, path_);
    store.SetValue(u"currency/value", QStringLiteral("lost"));
    gDieAtRename = true;
    store.Flush();
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended otherwise";
  const QStringList left = Entries(dir_.path());
  ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
  EXPECT_TRUE(left[1].startsWith(u"tavolen.cfg.") && left[1].endsWith(u".new"))
      << left[1].toStdString();
  EXPECT_EQ(ReadBytes(path_), old);

  // Others' files that look alike, and the new file of a writer that still
  // runs (it holds its lock), stay.
  const QString running = dir_.filePath(QStringLiteral("tavolen.cfg.k2x9.new"));
  const QStringList alike = {QStringLiteral("tavolen.cfg.new"), QStringLiteral("tavolen.cfg.My-copy.new"),
                             QStringLiteral("tavolen.cfg.bak"), QStringLiteral("other.cfg.a1.new")};
  WriteBytes(running, "in flight");
  for (const QString &name : alike) WriteBytes(dir_.filePath(name), "mine");
  const int lock = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  TXMLConfig store;
  ASSERT_EQ(OpenStore(store, path_), "<no error>");
  store.SetValue(u"currency/value", QStringLiteral("next"));
  store.Flush();
  QStringList expected = alike + QStringList{"tavolen.cfg", "tavolen.cfg.k2x9.new"};
  expected.sort();
  EXPECT_EQ(Entries(dir_.path()), expected);

  ::close(lock);
  store.SetValue(u"currency/value", QStringLiteral("after"));
  store.Flush();
  expected.removeOne(QStringLiteral("tavolen.cfg.k2x9.new"));
  EXPECT_EQ(Entries(dir_.path()), expected);
  TXMLConfig again;
  ASSERT_EQ(OpenStore(again, path_), "<no error>");
  EXPECT_EQ(again.GetValue(u"currency/value", QString()), u"after");
}

// ---- A kill in the middle of a write

QString Payload(int n) {
  return QString::number(n).repeated(40000 / (QString::number(n).size() + 1) + 1);
}

// Shared across the fork: the moment the test picks for the kill, and what
// the writer has done. The writer stops dead when killed, so afterwards the
// page says whether the kill fell inside a write.
struct WriterProgress {
  int killInWrite = 0;   // the write during which the kill comes (1 = first)
  double killAt = 0;     // when, as a part of the quickest write so far
  std::atomic<int> begun{0};     // writes started
  std::atomic<int> finished{0};  // writes whose Flush returned
};

int64_t NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Arms a kernel timer that sends this process SIGKILL after `ns`: the kill
// then lands where the test aimed it, however busy the machine keeps the
// test itself.
bool KillSelfAfter(int64_t ns) {
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGKILL;
  timer_t timer{};
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
  itimerspec when{};
  ns = std::max<int64_t>(ns, 1);
  when.it_value = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  return ::timer_settime(timer, 0, &when, nullptr) == 0;
}

// Runs in the child: rewrites the file with ever new values until killed.
[[noreturn]] void Writer(const QString &path, int base, WriterProgress &progress) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(60);
  TXMLConfig store;
  OpenStore(store, path);
  int64_t quickest = 0;
  for (int n = base + 1;; ++n) {
    store.SetValue(u"data/n", n);
    store.SetValue(u"data/payload", Payload(n));
    const int writes = progress.begun.fetch_add(1) + 1;
    if (writes == progress.killInWrite &&
        !KillSelfAfter(static_cast<int64_t>(progress.killAt * static_cast<double>(quickest))))
      ::_exit(4);
    const int64_t begin = NowNs();
    try {
      store.Flush();
    } catch (...) {
      ::_exit(3);
    }
    const int64_t took = NowNs() - begin;
    progress.finished.fetch_add(1);
    // The first write pays the copy-on-write faults of a new process; the
    // ones after it set the pace.
    if (writes > 1 && (quickest == 0 || took < quickest)) quickest = took;
  }
}

class KillDuringWriteTest : public TmpfsTest {
 protected:
  void SetUp() override {
    XMLConfigDiskTest::SetUp();
    // Steadier write times than a shared disk; a kill cannot see fsync anyway.
    MountDisk("8m");
    void *page = ::mmap(nullptr, sizeof(WriterProgress), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    progress_ = static_cast<WriterProgress *>(page);
  }
  void TearDown() override {
    if (progress_) ::munmap(progress_, sizeof(WriterProgress));
    TmpfsTest::TearDown();
  }

  WriterProgress *progress_ = nullptr;
};

TEST_F(KillDuringWriteTest, KillDuringWriteNeverLeavesADamagedFile) {
  const QString path = disk_ + QStringLiteral("/tavolen.cfg");
  {
    TXMLConfig store;
    ASSERT_EQ(OpenStore(store, path), "<no error>");
    store.SetValue(u"data/n", 0);
    store.SetValue(u"data/payload", Payload(0));
    store.Flush();
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // The kill aims at the 2nd to 4th write after the first, at a random
  // part of the quickest write before it.
  std::uniform_int_distribution<int> write(3, 5);
  std::uniform_real_distribution<double> part(0.0, 0.8);

  constexpr int kKills = 200;
  int inside = 0;
  int base = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    progress_ = new (progress_) WriterProgress;
    progress_->killInWrite = write(random);
    progress_->killAt = part(random);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) Writer(path, base, *progress_);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended otherwise: " << status;
    const int begun = progress_->begun.load();
    const int finished = progress_->finished.load();
    const bool inWrite = finished < begun;
    inside += inWrite;

    TXMLConfig check;
    ASSERT_EQ(OpenStore(check, path), "<no error>");
    const int n = check.GetValue(u"data/n", -1);
    ASSERT_EQ(check.GetValue(u"data/payload", QString()), Payload(n));
    // The last finished value, or the one in flight when the kill came.
    const int done = base + finished;
    if (inWrite)
      ASSERT_TRUE(n == done || n == done + 1) << n << " after " << finished << " writes";
    else
      ASSERT_EQ(n, done);
    base = n;

    // A killed writer leaves its unfinished new file behind; clear it so the
    // disk keeps room for the next one.
    for (const QString &stray :
         QDir(disk_).entryList({"tavolen.cfg.*"}, QDir::Files | QDir::Hidden))
      QFile::remove(disk_ + u'/' + stray);
  }
  RecordProperty("inside", inside);
  EXPECT_GE(inside, kKills * 6 / 10) << inside << " of " << kKills << " kills fell inside a write";
}

}  // namespace
