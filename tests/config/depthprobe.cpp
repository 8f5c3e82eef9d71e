// Reads and writes a settings file that nests DEPTH elements deep, for a
// count of the work under valgrind: tavolen-config-depth-probe DEPTH FOLDER.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "platform/config/xmlconfig.h"

// extern "C" keeps the name plain and noinline keeps the call separate, so callgrind's
// --toggle-collect counts only the instructions spent in here.
extern "C" __attribute__((noinline)) void ReadAndWriteSettings(const QString *path) {
  TXMLConfig store;
  store.SetRootName(QStringLiteral("config"));
  // Opening the file parses it; the change below marks the store as modified, so Flush then writes
  // the whole tree back.
  store.SetFilename(*path);
  store.SetValue(u"window/left", 7);
  store.Flush();
}

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("usage: tavolen-config-depth-probe DEPTH FOLDER\n", stderr);
    return 2;
  }
  const int depth = std::atoi(argv[1]);
  const QString path = QFile::decodeName(argv[2]) + QStringLiteral("/tavolen.cfg");
  // With depth 2 this gives <config><plugin><a n="1"><a n="1">core</a></a></plugin></config>, so
  // the file grows linearly with depth.
  QByteArray text = "<config><plugin>";
  for (int i = 0; i < depth; ++i) text += "<a n=\"1\">";
  text += "core";
  for (int i = 0; i < depth; ++i) text += "</a>";
  text += "</plugin></config>";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return 3;
  file.close();
  try {
    ReadAndWriteSettings(&path);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  // The depth test parses this "written N" line. The exit codes are 2 for bad usage, 3 when the
  // file cannot be written, and 1 when the store throws.
  std::printf("written %lld\n", static_cast<long long>(QFile(path).size()));
  return 0;
}
