// Any bytes as the settings file: reading gives a document or one of the
// store's reading errors; the exit's values go into what was read, and the
// file written then reads back with those values and is rewritten unchanged,
// unless the file was kept as it was since nothing of it was read.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/config/xmlconfig.h"

namespace {

[[noreturn]] void Fail(const char *what, const std::string &detail = {}) {
  fprintf(stderr, "property broken: %s %s\n", what, detail.c_str());
  std::abort();
}

// Removes the folder once this process has ended, however it ends: a
// timeout or a crash leaves through _exit or a signal, past every
// destructor. The watcher waits in a session of its own for the end of a
// pipe that only this process holds open.
void RemoveAtOurEnd(const QString &folder) {
  const QByteArray path = QFile::encodeName(folder);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) Fail("no pipe for the watcher");
  const pid_t pid = ::fork();
  if (pid < 0) Fail("no watcher");
  if (pid == 0) {
    // Only calls that are safe after a fork of a threaded process.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(pipe[0], 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setsid();
    ::execl("/bin/sh", "sh", "-c", "cat >/dev/null; rm -rf -- \"$0\"", path.constData(),
            static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(pipe[0]);
}

// On tmpfs where there is one: every input is written to disk twice.
const QTemporaryDir &Scratch() {
  static const auto dir = [] {
    const QString shm = QStringLiteral("/dev/shm");
    auto d = std::make_unique<QTemporaryDir>(
        (QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath()) +
        QStringLiteral("/config_fuzz-XXXXXX"));
    if (!d->isValid()) Fail("no scratch folder");
    RemoveAtOurEnd(d->path());
    return d;
  }();
  return *dir;
}

QByteArray ReadAll(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail("written file unreadable");
  return file.readAll();
}

enum class Outcome { Read, WrongRoot, SyntaxError };

Outcome Open(TXMLConfig &store, const QString &path) {
  static const QRegularExpression syntax(
      QStringLiteral("\\AIn 'file://.+' \\(line [1-9][0-9]* pos [1-9][0-9]*\\): [^\\x00-\\x1f]+\\z"));
  store.SetRootName(QStringLiteral("config"));
  try {
    store.SetFilename(path);
    return Outcome::Read;
  } catch (const EXMLConfigError &e) {
    if (std::string(e.what()) != "XML file has wrong root element name")
      Fail("unexpected store error", e.what());
    return Outcome::WrongRoot;
  } catch (const std::runtime_error &e) {
    if (!syntax.match(QString::fromUtf8(e.what())).hasMatch()) Fail("unexpected error", e.what());
    return Outcome::SyntaxError;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString path = Scratch().filePath(QStringLiteral("tavolen.cfg"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
      Fail("cannot write the input");
  }

  TXMLConfig store;
  const Outcome outcome = Open(store, path);
  if (store.Filename() != path) Fail("file name lost");
  if (!store.Modified()) Fail("changed mark lost");
  store.GetValue(u"window/left", 2147483647);
  store.GetValue(u"window/style", 5);
  store.GetValue(u"currency/value", QStringLiteral("1"));

  const QString text = QStringLiteral("1,5 \"&<>\t\n\r\u20AC");
  store.SetValue(u"window/left", -20);
  store.SetValue(u"currency/value", text);
  if (store.GetValue(u"window/left", 0) != -20 ||
      store.GetValue(u"currency/value", QString()) != text)
    Fail("values not held");
  // Whatever reading accepted, writing can write.
  try {
    store.Flush();
  } catch (const std::runtime_error &e) {
    Fail("write failed", e.what());
  }
  const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  if (store.Modified()) {
    // Only a refused file that the store holds nothing of is kept, and whole.
    if (outcome != Outcome::SyntaxError) Fail("mark left after a write");
    if (ReadAll(path) != input) Fail("kept file changed");
    // White space as XML has it: a vertical tab is content.
    if (std::all_of(input.begin(), input.end(),
                    [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }))
      Fail("a file without content kept");
    return 0;
  }
  const QByteArray first = ReadAll(path);

  TXMLConfig again;
  const Outcome reread = Open(again, path);
  // The written file always parses; its root is the one that was read, and
  // after a syntax error whatever root the part before it had.
  if (reread == Outcome::SyntaxError) Fail("written file does not parse", first.toStdString());
  if (outcome != Outcome::SyntaxError && reread != outcome)
    Fail("root changed", first.toStdString());
  if (again.GetValue(u"window/left", 0) != -20 ||
      again.GetValue(u"currency/value", QString()) != text)
    Fail("values do not read back", first.toStdString());
  // From the first write on nothing changes any more.
  again.Flush();
  const QByteArray second = ReadAll(path);
  if (second != first)
    Fail("rewrite not stable", first.toStdString() + "\n--\n" + second.toStdString());
  return 0;
}
