#pragma once

#include <QBasicTimer>
#include <QWidget>

// A busy indicator of rotating line spokes. Its animation is switched apart
// from its visibility, and it does no work unless shown and animating.
class TBusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit TBusyIndicator(QWidget *parent = nullptr);

  bool Animating() const { return FAnimating; }
  void SetAnimating(bool animating);
  // Whether the animation timer is running (only while shown and animating).
  bool TimerActive() const { return FTimer.isActive(); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void UpdateTimer();

  static constexpr int kSpokes = 12;
  bool FAnimating = false;
  int FStep = 0;
  QBasicTimer FTimer;
};
