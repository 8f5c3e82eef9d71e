#include "platform/config/appdirs.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <cerrno>

namespace tavolen {
namespace {

std::atomic<QString (*)()> gOnGetApplicationName{nullptr};

// An environment variable that names a folder: set, not empty and absolute.
// The XDG rules say a relative path there is invalid and must be ignored;
// HOME is held to the same rule so the folder never depends on the working
// directory.
QString FolderFromEnv(const char *name) {
  const QString value = FileNameFromBytes(qgetenv(name));
  if (value.isEmpty() || !QDir::isAbsolutePath(value)) return {};
  return QDir::cleanPath(value);
}

QString WithSlash(const QString &dir) { return dir.endsWith(u'/') ? dir : dir + u'/'; }

}  // namespace

void SetOnGetApplicationName(QString (*callback)()) { gOnGetApplicationName.store(callback); }

QString ApplicationName() {
  if (QString(*callback)() = gOnGetApplicationName.load()) return callback();
  return QCoreApplication::applicationName();
}

QString GetAppConfigDir() {
  // QStandardPaths would fall back to "/.config" without a home; the
  // program's folder is the better place then.
  QString base = FolderFromEnv("XDG_CONFIG_HOME");
  if (base.isEmpty()) {
    const QString home = FolderFromEnv("HOME");
    if (!home.isEmpty()) base = WithSlash(home) + QStringLiteral(".config");
  }
  if (base.isEmpty()) return WithSlash(QCoreApplication::applicationDirPath());
  return WithSlash(base) + ApplicationName() + u'/';
}

QString GetAppConfigFile() {
  return GetAppConfigDir() + ApplicationName() + QStringLiteral(".cfg");
}

bool ForceDirectories(const QString &dir) {
  const QByteArray path = FileNameToBytes(dir);
  if (path.isEmpty()) return false;
  for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1))
    if (::mkdir(path.left(slash).constData(), 0777) != 0 && errno != EEXIST) break;
  ::mkdir(path.constData(), 0777);
  struct stat info {};
  return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

int Utf8SequenceLength(const char *text, qsizetype size) {
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  if (size <= 0) return 0;
  if (p[0] < 0x80) return 1;
  int length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    length = 2, code = p[0] & 0x1F, least = 0x80;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    length = 3, code = p[0] & 0x0F, least = 0x800;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    length = 4, code = p[0] & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (size < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

QString FileNameFromBytes(const QByteArray &bytes) {
  QString name;
  qsizetype run = 0;  // start of the valid text not yet taken
  for (qsizetype i = 0; i < bytes.size();) {
    const int length = Utf8SequenceLength(bytes.constData() + i, bytes.size() - i);
    if (length > 0) {
      i += length;
      continue;
    }
    name += QString::fromUtf8(bytes.constData() + run, i - run);
    name += QChar(0xDC00 + static_cast<unsigned char>(bytes[i]));
    run = ++i;
  }
  return name + QString::fromUtf8(bytes.constData() + run, bytes.size() - run);
}

QByteArray FileNameToBytes(QStringView name) {
  QByteArray bytes;
  qsizetype run = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t unit = name[i].unicode();
    const bool escaped = unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !name[i - 1].isHighSurrogate());
    if (!escaped) continue;
    bytes += name.mid(run, i - run).toUtf8();
    bytes += static_cast<char>(unit - 0xDC00);
    run = i + 1;
  }
  return bytes + name.mid(run).toUtf8();
}

}  // namespace tavolen
