#include "platform/config/filereplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <climits>

namespace tavolen {
namespace {

bool WriteAll(int fd, const QByteArray &bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return ::fsync(fd) == 0;
}

QByteArray FolderOf(const QByteArray &path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray BaseNameOf(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

// A new file is named "<target>.<random>.new". Its writer holds a lock on it
// from before it has a name until it is renamed, so one that can be locked
// has lost its writer.
QByteArray TempNameFor(const QByteArray &target) {
  return target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".new";
}

bool IsTempNameOf(const QByteArray &base, const char *name) {
  const QByteArray entry(name);
  if (entry.size() <= base.size() + 5 || !entry.startsWith(base + '.') || !entry.endsWith(".new"))
    return false;
  for (char c : entry.mid(base.size() + 1, entry.size() - base.size() - 5))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

bool SameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// As many links in a row as the kernel follows before it calls it a loop.
constexpr int kMaxLinks = 40;

// A longer link text is one the system could not follow either.
bool ReadLink(const QByteArray &path, QByteArray *to) {
  char text[PATH_MAX];
  const ssize_t n = ::readlink(path.constData(), text, sizeof text);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof text)) return false;
  *to = QByteArray(text, n);
  return true;
}

enum class Lookup { Found, Missing, Failed };

// Follows the links at path to the file they end at, which need not exist
// yet; realpath() gives up on a link whose target is missing.
Lookup FollowLinks(QByteArray *path, struct stat *info) {
  for (int links = 0;; ++links) {
    if (::lstat(path->constData(), info) != 0)
      return errno == ENOENT ? Lookup::Missing : Lookup::Failed;
    if (!S_ISLNK(info->st_mode)) return Lookup::Found;
    QByteArray to;
    if (links == kMaxLinks || !ReadLink(*path, &to)) return Lookup::Failed;
    if (!to.startsWith('/')) {
      QByteArray folder = FolderOf(*path);
      if (!folder.endsWith('/')) folder += '/';
      to.prepend(folder);
    }
    *path = to;
  }
}

// Removes the new files beside target whose writers are gone.
void RemoveAbandoned(const QByteArray &target) {
  const QByteArray folder = FolderOf(target);
  const QByteArray base = BaseNameOf(target);
  DIR *dir = ::opendir(folder.constData());
  if (!dir) return;
  while (const dirent *entry = ::readdir(dir)) {
    if (!IsTempNameOf(base, entry->d_name)) continue;
    const QByteArray path = folder + '/' + entry->d_name;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.constData(), &named) == 0 && SameFile(opened, named))
      ::unlink(path.constData());
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

ReplaceResult ReplaceFile(QByteArray target, const QByteArray &bytes) {
  struct stat old {};
  const Lookup lookup = FollowLinks(&target, &old);
  if (lookup == Lookup::Failed) return ReplaceResult::CannotCreate;
  const bool exists = lookup == Lookup::Found;
  // A rename would replace it even so, and a file of another user would
  // change hands.
  if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
    return ReplaceResult::CannotCreate;
  RemoveAbandoned(target);

  const mode_t mode = exists ? 0600 : 0666;
  const QByteArray folder = FolderOf(target);
  QByteArray temp;
  const auto openNamed = [&] {
    for (int tries = 0; tries < 100; ++tries) {
      temp = TempNameFor(target);
      const int fd =
          ::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
      if (fd < 0) {
        if (errno != EEXIST) break;
        continue;
      }
      // Between the open and the lock another writer may take it for
      // abandoned and remove it: then take another name.
      struct stat opened {}, named {};
      if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 &&
          ::lstat(temp.constData(), &named) == 0 && SameFile(opened, named))
        return fd;
      ::close(fd);
    }
    temp.clear();
    return -1;
  };
  // Whether the new file has the old one's owner and group. A writer who
  // may write the file through its group may not give a new file away.
  const auto takeOver = [&](int fd) {
    if (!exists) return true;
    ::fchmod(fd, old.st_mode & 07777);
    [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    struct stat made {};
    return ::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid;
  };
  const auto discard = [&](int fd) {
    ::close(fd);
    if (!temp.isEmpty()) ::unlink(temp.constData());
    return ReplaceResult::CannotCreate;
  };
  // Gives the unnamed file a name beside the target.
  const auto link = [&](int fd) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int tries = 0; tries < 100; ++tries) {
      temp = TempNameFor(target);
      if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
      if (errno != EEXIST) break;
    }
    temp.clear();
    return false;
  };

  // Unnamed where the file system allows it, and locked before it has a
  // name, so a crash while it is written leaves nothing behind.
  int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  const bool unnamed = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
  if (fd >= 0 && !unnamed) ::close(fd);
  if (!unnamed) fd = openNamed();
  if (fd < 0) return ReplaceResult::CannotCreate;
  if (!takeOver(fd)) return discard(fd);
  bool written = WriteAll(fd, bytes);
  if (written && unnamed && !link(fd)) {
    // No /proc to name it by: once more as a named file.
    ::close(fd);
    fd = openNamed();
    if (fd < 0) return ReplaceResult::CannotWrite;
    if (!takeOver(fd)) return discard(fd);
    written = WriteAll(fd, bytes);
  }
  // The lock goes with the close, so that comes after the rename; the data
  // is on disk already.
  if (written) written = ::rename(temp.constData(), target.constData()) == 0;
  ::close(fd);
  if (!written) {
    if (!temp.isEmpty()) ::unlink(temp.constData());
    return ReplaceResult::CannotWrite;
  }
  // Best effort: makes the rename itself durable.
  const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ReplaceResult::Done;
}

}  // namespace tavolen
