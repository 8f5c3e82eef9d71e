// Writes the window's first paint, as the platform holds it on screen, to the
// PNG named by TAVOLEN_GRAB, then ends. For comparing the first paint before
// and after a change, in each look (set through the settings file):
//   TAVOLEN_GRAB=out.png tavolen-grab-probe
#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "mainunit.h"
#include "programstart.h"

namespace {

class TGrabber : public QObject {
 public:
  TGrabber(QWidget *window, QString out) : FWindow(window), FOut(std::move(out)) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == FWindow && event->type() == QEvent::Paint && !FPainted) {
      FPainted = true;
      QTimer::singleShot(0, this, [this] { Grab(); });
    }
    return false;
  }

 private:
  void Grab() {
    const QPixmap shot = FWindow->screen()->grabWindow(FWindow->winId());
    FOk = !shot.isNull() && shot.save(FOut, "PNG");
    if (!FOk) std::fprintf(stderr, "could not grab the window into %s\n", qPrintable(FOut));
    QCoreApplication::exit(FOk ? 0 : 1);
  }

  QWidget *FWindow;
  QString FOut;
  bool FPainted = false;
  bool FOk = false;
};

}  // namespace

int main(int, char **argv) {
  const char *out = std::getenv("TAVOLEN_GRAB");
  if (!out || !*out) {
    std::fprintf(stderr, "usage: TAVOLEN_GRAB=OUT.png %s\n", argv[0]);
    return 2;
  }
  int argc = 1;
  std::unique_ptr<TGrabber> grabber;
  return ProgramStart(argc, argv, [&](TTavolenForm &form) {
    grabber = std::make_unique<TGrabber>(&form, QString::fromLocal8Bit(out));
  });
}
