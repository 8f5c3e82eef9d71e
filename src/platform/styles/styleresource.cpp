#include "platform/styles/styleresource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <optional>
#include <stdexcept>

namespace tavolen {
namespace {

// Qt tells of a style sheet it cannot parse only through a warning, and then
// drops the whole sheet. The probe catches that warning on its own thread
// and keeps the rest of the probe's chatter (unknown properties and the
// like, which the real application of the sheet repeats) out of the log.
thread_local bool tProbing = false;
thread_local bool tParseFailed = false;
// Read by messages from other threads while a probe runs.
std::atomic<QtMessageHandler> gPreviousHandler{nullptr};

void ProbeHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (tProbing) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Could not parse stylesheet")))
      tParseFailed = true;
    return;
  }
  if (const QtMessageHandler previous = gPreviousHandler.load()) previous(type, context, message);
}

class TProbeScope {
 public:
  TProbeScope()
      : FCategory(QLoggingCategory::defaultCategory()),
        FWarningsWereOn(FCategory->isWarningEnabled()) {
    // Logging rules may silence warnings; the verdict must not depend on them.
    FCategory->setEnabled(QtWarningMsg, true);
    tParseFailed = false;
    tProbing = true;
    gPreviousHandler.store(qInstallMessageHandler(ProbeHandler));
  }
  ~TProbeScope() {
    qInstallMessageHandler(gPreviousHandler.load());
    tProbing = false;
    FCategory->setEnabled(QtWarningMsg, FWarningsWereOn);
  }
  TProbeScope(const TProbeScope &) = delete;
  TProbeScope &operator=(const TProbeScope &) = delete;

 private:
  QLoggingCategory *FCategory;
  bool FWarningsWereOn;
};

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor &) = delete;
  TFileDescriptor &operator=(const TFileDescriptor &) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

std::runtime_error FileError(const char *what, const QString &path) {
  return std::runtime_error(
      (QLatin1String(what) + QLatin1String(" \"") + path + QLatin1Char('"')).toStdString());
}

// The bytes of the style file at path; nothing when no file of that name
// exists, and none for a file above the size limit, which is never read.
std::optional<QByteArray> ReadStyleFile(const QString &path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (native.isEmpty() || ::stat(native.constData(), &info) != 0 || S_ISDIR(info.st_mode))
    return std::nullopt;
  // Non-blocking, so that a FIFO in the file's place cannot hang the start.
  const TFileDescriptor file(
      ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) throw FileError("Unable to open file", path);
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    throw FileError("Unable to open file", path);
  if (info.st_size > kMaxStyleFileSize) return QByteArray();
  QByteArray bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("Unable to read file", path);
    }
    bytes.append(buffer, n);
    // Grown since it was measured.
    if (bytes.size() > kMaxStyleFileSize) return QByteArray();
  }
  return bytes;
}

}  // namespace

bool StyleSheetParses(const QString &sheet) {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
    throw std::logic_error("Style sheets need a QApplication");
  const TProbeScope scope;
  {
    QWidget probe;
    probe.setStyleSheet(sheet);
    probe.ensurePolished();
  }
  return !tParseFailed;
}

}  // namespace tavolen

TStyleResource::TStyleResource(QObject *parent) : QObject(parent) {}

void TStyleResource::SetFileName(const QString &fileName) {
  if (fileName == FFileName) return;
  FFileName = fileName;
  if (fileName.isEmpty()) return;
  // The error names the full path, also for a name given relative.
  const QString path = QDir::current().absoluteFilePath(fileName);
  const std::optional<QByteArray> bytes = tavolen::ReadStyleFile(path);
  if (!bytes) return;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(*bytes);
  FSheet.clear();
  FUnchecked.reset();
  if (!text.trimmed().isEmpty()) FUnchecked = text;
  emit changed();
}

const QString &TStyleResource::Sheet() const {
  if (FUnchecked) {
    if (tavolen::StyleSheetParses(*FUnchecked)) FSheet = *FUnchecked;
    FUnchecked.reset();
  }
  return FSheet;
}
