/*
 * Wraps a QTimer so that OnTimer runs guarded on each timeout, and turns a start the system
 * refuses into an exception.
 */
#include "platform/timer.h"

#include <stdexcept>

#include "platform/guard.h"

TTimer::TTimer(QObject *parent) : QObject(parent) {
  connect(&FTimer, &QTimer::timeout, this, [this] {
    if (OnTimer) tavolen::Guarded([this] { OnTimer(this); });
  });
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  if (!enabled) {
    FTimer.stop();
    return;
  }
  FTimer.start();
  // An inactive timer after start() is the only sign of refusal.
  if (!FTimer.isActive()) throw std::runtime_error("No timers available");
}

void TTimer::SetInterval(int milliseconds) { FTimer.setInterval(milliseconds); }
