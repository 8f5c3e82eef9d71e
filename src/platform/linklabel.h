#pragma once

#include <QLabel>

// A label that takes clicks, with the hand cursor.
class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(QWidget *parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  bool FPressed = false;
};
