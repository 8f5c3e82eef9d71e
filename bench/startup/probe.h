#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

// Called once, at the first turn of the idle event loop. Under callgrind the
// benchmark dumps the counts on entering it (--dump-before), so that the first
// dump holds the start-up alone, without the program's way out.
extern "C" [[gnu::noinline]] inline void TavolenProbeIdle() { asm volatile(""); }

// Prints, on one line: the monotonic clock (ns) at the window's first paint,
// at the first turn of the idle event loop, and the peak RSS in KiB.
class TStartupProbe : public QObject {
 public:
  explicit TStartupProbe(QWidget *window) : FWindow(window) { window->installEventFilter(this); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == FWindow && event->type() == QEvent::Paint && FPaintNs == 0) {
      FPaintNs = Now();
      // Posted behind everything the first paint left pending.
      QTimer::singleShot(0, this, [this] { Idle(); });
    }
    return false;
  }

 private:
  static long long Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
  }

  void Idle() {
    const long long idleNs = Now();
    TavolenProbeIdle();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %lld %ld\n", FPaintNs, idleNs, usage.ru_maxrss);
    std::fflush(stdout);
    QCoreApplication::exit(0);
  }

  QWidget *FWindow;
  long long FPaintNs = 0;
};
