// The store and what the file system lets it touch: files and folders it may
// not read or write, files of other users, and symbolic links.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config_test_util.h"
#include "disk_test_util.h"
#include "qtprint.h"
#include "platform/config/xmlconfig.h"

namespace {

using configtest::Chmod;
using configtest::ErrorOf;
using configtest::OpenStore;
using configtest::ReadBytes;
using configtest::WriteBytes;

// One suite over both files of the target.
using XMLConfigDiskTest = configtest::DiskTest;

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

// ---- A file this process may not write

// Root may write any file, so the writer then runs as another user.
constexpr uid_t kOtherUser = 65534;

struct ForeignFileCase {
  const char *name;
  mode_t mode;
  bool ownedByWriter;  // else by another user, which needs root to set up
  bool groupOfWriter;  // the file's group is the writer's only group
};

const ForeignFileCase kForeignFiles[] = {
    {"a read-only file of its own", 0444, true, true},
    {"a file of another user", 0644, false, false},
    // The group lets the writer write it, but not give a new file away.
    {"a group-writable file of another user", 0664, false, true},
};

// Opens the store in folder, sets a value and writes, in a child that runs
// as writer: what the write threw and whether the mark stayed.
std::string WriteAs(uid_t writer, const QString &folder) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(pipe[0]);
    // The folder by a relative name: the test's own folders above it may
    // be closed to the writer.
    if (::chdir(QFile::encodeName(folder).constData()) != 0) ::_exit(2);
    if (writer != ::geteuid() &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(writer, writer, writer) != 0 ||
         ::setresuid(writer, writer, writer) != 0))
      ::_exit(3);
    TXMLConfig store;
    OpenStore(store, QStringLiteral("tavolen.cfg"));
    store.SetValue(u"currency/value", QStringLiteral("new"));
    std::string outcome = ErrorOf([&] { store.Flush(); });
    outcome += store.Modified() ? ", mark kept" : ", mark cleared";
    [[maybe_unused]] const ssize_t n = ::write(pipe[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string outcome;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, n);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the writer ended with " + std::to_string(status);
  return outcome;
}

TEST_F(XMLConfigDiskTest, AFileThatMayNotBeWrittenIsKept) {
  const bool root = ::geteuid() == 0;
  const uid_t writer = root ? kOtherUser : ::geteuid();
  for (const ForeignFileCase &c : kForeignFiles) {
    SCOPED_TRACE(c.name);
    if (!c.ownedByWriter && !root) {
      std::printf("skipped \"%s\": only root can give a file to another user\n", c.name);
      continue;
    }
    const QString folder = dir_.filePath(QString::fromUtf8(c.name));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/tavolen.cfg");
    const QByteArray old = WriteOldFile(path);
    const QByteArray f = QFile::encodeName(folder), p = QFile::encodeName(path);
    // The folder is the writer's: a rename there would go through.
    if (root) {
      ASSERT_EQ(::chown(f.constData(), writer, writer), 0) << std::strerror(errno);
      const uid_t owner = c.ownedByWriter ? writer : 0;
      const gid_t group = c.groupOfWriter ? writer : 0;
      ASSERT_EQ(::chown(p.constData(), owner, group), 0) << std::strerror(errno);
    }
    Chmod(path, c.mode);
    struct stat before {};
    ASSERT_EQ(::stat(p.constData(), &before), 0);

    EXPECT_EQ(WriteAs(writer, folder), "Unable to create file \"tavolen.cfg\", mark kept");
    struct stat after {};
    ASSERT_EQ(::stat(p.constData(), &after), 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"tavolen.cfg"});
  }
}

// ---- Symbolic links

struct LinkCase {
  const char *name;
  std::vector<const char *> folders;
  std::vector<std::pair<const char *, const char *>> links;  // name, what it points to
  const char *written;  // where the file lands; none when the write fails
};

// The settings file is "config/tavolen.cfg" in each; no target exists yet.
const LinkCase kLinkCases[] = {
    {"a relative link", {"config", "real"}, {{"config/tavolen.cfg", "../real/tavolen.cfg"}},
     "real/tavolen.cfg"},
    // Resolved against the first link's folder, the second would miss.
    {"a chain of two links",
     {"config", "middle", "middle/real"},
     {{"config/tavolen.cfg", "../middle/tavolen.cfg"}, {"middle/tavolen.cfg", "real/tavolen.cfg"}},
     "middle/real/tavolen.cfg"},
    {"a loop",
     {"config", "loop"},
     {{"config/tavolen.cfg", "../loop/tavolen.cfg"}, {"loop/tavolen.cfg", "../config/tavolen.cfg"}},
     nullptr},
    {"a link into a missing folder", {"config"}, {{"config/tavolen.cfg", "../missing/tavolen.cfg"}},
     nullptr},
};

// Everything below root, links not followed.
QStringList Tree(const QString &root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(root).relativeFilePath(it.next());
  entries.sort();
  return entries;
}

std::string LinkText(const QString &path) {
  char text[4096];
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
  return n < 0 ? "<not a link>" : std::string(text, static_cast<size_t>(n));
}

TEST_F(XMLConfigDiskTest, AWriteThroughLinksMakesTheTargetAndKeepsTheLinks) {
  for (const LinkCase &c : kLinkCases) {
    SCOPED_TRACE(c.name);
    const QString root = dir_.filePath(QString::fromUtf8(c.name));
    ASSERT_TRUE(QDir().mkdir(root));
    QStringList expected;
    for (const char *folder : c.folders) {
      ASSERT_TRUE(QDir(root).mkdir(QString::fromUtf8(folder)));
      expected << QString::fromUtf8(folder);
    }
    for (const auto &[name, to] : c.links) {
      const QString link = root + u'/' + QString::fromUtf8(name);
      ASSERT_EQ(::symlink(to, QFile::encodeName(link).constData()), 0) << std::strerror(errno);
      expected << QString::fromUtf8(name);
    }
    if (c.written) expected << QString::fromUtf8(c.written);
    expected.sort();

    const QString path = root + QStringLiteral("/config/tavolen.cfg");
    TXMLConfig store;
    ASSERT_EQ(OpenStore(store, path), "<no error>");
    store.SetValue(u"currency/value", QStringLiteral("new"));
    const std::string error = ErrorOf([&] { store.Flush(); });
    if (c.written) {
      EXPECT_EQ(error, "<no error>");
      EXPECT_FALSE(store.Modified());
      const QString written = root + u'/' + QString::fromUtf8(c.written);
      struct stat info {};
      EXPECT_TRUE(::lstat(QFile::encodeName(written).constData(), &info) == 0 &&
                  S_ISREG(info.st_mode))
          << "no file at " << c.written;
      TXMLConfig again;
      ASSERT_EQ(OpenStore(again, path), "<no error>");
      EXPECT_EQ(again.GetValue(u"currency/value", QString()), u"new");
    } else {
      EXPECT_EQ(error, "Unable to create file \"" + path.toStdString() + "\"");
      EXPECT_TRUE(store.Modified());
    }
    for (const auto &[name, to] : c.links)
      EXPECT_EQ(LinkText(root + u'/' + QString::fromUtf8(name)), to) << name;
    EXPECT_EQ(Tree(root), expected);
  }
}

}  // namespace
