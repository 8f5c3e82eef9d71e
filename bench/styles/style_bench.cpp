// How long one style file takes from its name to the look on a window: the
// read, the check and the application to a small window of the controls
// the program uses. The worst texts that fit under the size limit (escape
// sequences, which Qt's scanner handles slowly, deeply nested braces,
// random bytes) side by side with the shipped Vista file.
//   tavolen-style-bench [RUNS] [BYTES...]   (sizes default to the limit)
// Prints medians in ms and ends with "ratio style-worst <worst over shipped>".
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/styles/styleresource.h"

namespace {

QByteArray Repeated(const QByteArray &unit, qsizetype size) {
  QByteArray text;
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

QByteArray RandomBytes(qsizetype size) {
  QByteArray bytes(size, '\0');
  QRandomGenerator random(1234);
  for (char &c : bytes) c = static_cast<char>(random.generate() & 0xFF);
  return bytes;
}

QByteArray DeepBraces(qsizetype size) {
  const qsizetype half = (size - 10) / 2;
  return "QWidget " + QByteArray(half, '{') + QByteArray(half, '}');
}

QByteArray Shipped() {
  QFile file(QStringLiteral(TAVOLEN_SHIPPED_STYLE));
  if (!file.open(QIODevice::ReadOnly)) std::exit(1);
  return file.readAll();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<qsizetype> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes.push_back(tavolen::kMaxStyleFileSize);

  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Amount")));
  layout->addWidget(new QLineEdit(QStringLiteral("1")));
  layout->addWidget(new QComboBox);
  layout->addWidget(new QPushButton(QStringLiteral("Convert")));
  window.ensurePolished();

  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  int serial = 0;
  // Name, check and apply, as the program does at start-up.
  const auto load = [&](const QByteArray &text) {
    const QString path = dir.filePath(QStringLiteral("s%1.orcastyle").arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) std::exit(1);
    file.close();
    QElapsedTimer clock;
    clock.start();
    TStyleResource resource;
    resource.SetFileName(path);
    window.setStyleSheet(resource.Sheet());
    for (QWidget *w : window.findChildren<QWidget *>()) w->ensurePolished();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    window.setStyleSheet(QString());
    QFile::remove(path);
    return ms;
  };
  const auto median = [&](const QByteArray &text) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(load(text));
    return Median(times);
  };

  const double shipped = median(Shipped());
  std::printf("shipped vista (%lld bytes)  %8.2f ms\n", static_cast<long long>(Shipped().size()),
              shipped);
  double worst = 0;
  for (const qsizetype size : sizes) {
    const struct {
      const char *name;
      QByteArray text;
    } kinds[] = {
        {"escapes \\41", Repeated("\\41 ", size)},
        {"escapes in a rule", "QWidget { color: " + Repeated("\\41 ", size - 20) + "}"},
        {"deep braces", DeepBraces(size)},
        {"random bytes", RandomBytes(size)},
        {"shipped repeated", Repeated(Shipped(), size)},
    };
    for (const auto &kind : kinds) {
      const double ms = median(kind.text);
      worst = std::max(worst, ms);
      std::printf("%-18s %8lld bytes  %8.2f ms\n", kind.name,
                  static_cast<long long>(kind.text.size()), ms);
    }
  }
  std::printf("ratio style-worst %.2f\n", worst / shipped);
  return 0;
}
