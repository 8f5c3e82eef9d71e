#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// A timer with an Enabled switch: while enabled it raises OnTimer on the
// main thread every interval.
class TTimer : public QObject {
  Q_OBJECT

 public:
  explicit TTimer(QObject *parent = nullptr);

  bool Enabled() const { return FTimer.isActive(); }
  // Throws "No timers available" when the system grants no timer.
  void SetEnabled(bool enabled);
  int Interval() const { return FTimer.interval(); }
  void SetInterval(int milliseconds);

  // Run guarded by the loop; the sender is this timer.
  std::function<void(QObject *sender)> OnTimer;

 private:
  QTimer FTimer;
};
