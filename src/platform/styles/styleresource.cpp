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
#include <utility>

namespace tavolen {
namespace {

// Qt tells of a style sheet it cannot parse only through a warning, and then
// drops the whole sheet. A check catches that warning on its own thread.
// On a throwaway widget it also keeps the rest of the widget's chatter
// (unknown properties and the like, which the real application of the sheet
// repeats) out of the log; on the real target that chatter passes.
thread_local bool tChecking = false;
thread_local bool tQuiet = false;
thread_local bool tParseFailed = false;
// Read by messages from other threads while a check runs.
std::atomic<QtMessageHandler> gPreviousHandler{nullptr};

void CheckHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (tChecking) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Could not parse stylesheet"))) {
      tParseFailed = true;
      return;
    }
    if (tQuiet) return;
  }
  if (const QtMessageHandler previous = gPreviousHandler.load()) previous(type, context, message);
}

class TCheckScope {
 public:
  explicit TCheckScope(bool quiet)
      : FCategory(QLoggingCategory::defaultCategory()),
        FWarningsWereOn(FCategory->isWarningEnabled()) {
    // Logging rules may silence warnings; the verdict must not depend on them.
    FCategory->setEnabled(QtWarningMsg, true);
    tParseFailed = false;
    tQuiet = quiet;
    tChecking = true;
    gPreviousHandler.store(qInstallMessageHandler(CheckHandler));
  }
  ~TCheckScope() {
    qInstallMessageHandler(gPreviousHandler.load());
    tChecking = false;
    FCategory->setEnabled(QtWarningMsg, FWarningsWereOn);
  }
  TCheckScope(const TCheckScope &) = delete;
  TCheckScope &operator=(const TCheckScope &) = delete;

  bool Parsed() const { return !tParseFailed; }

 private:
  QLoggingCategory *FCategory;
  bool FWarningsWereOn;
};

void RequireWidgets() {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
    throw std::logic_error("Style sheets need a QApplication");
}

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
  RequireWidgets();
  const TCheckScope scope(true);
  {
    QWidget probe;
    probe.setStyleSheet(sheet);
    probe.ensurePolished();
  }
  return scope.Parsed();
}

bool SetCheckedStyleSheet(QWidget &target, const QString &sheet) {
  RequireWidgets();
  bool parsed = false;
  {
    const TCheckScope scope(false);
    target.setStyleSheet(sheet);
    // A polished target has parsed it by now; any other parses it here,
    // which its showing would do anyway.
    target.ensurePolished();
    parsed = scope.Parsed();
  }
  if (!parsed) target.setStyleSheet(QString());
  return parsed;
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

void TStyleResource::ApplyTo(QWidget &target) const {
  // Setting text not checked yet is its check: Qt parses a sheet as it is
  // set, and a second parse on a throwaway widget would double the cost.
  if (FUnchecked && target.styleSheet() != *FUnchecked) {
    const QString text = *std::exchange(FUnchecked, std::nullopt);
    if (tavolen::SetCheckedStyleSheet(target, text)) FSheet = text;
    return;
  }
  // The same text again would only cost a repolish of every control.
  if (target.styleSheet() != Sheet()) target.setStyleSheet(Sheet());
}
