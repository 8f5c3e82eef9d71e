// A bare Qt window of the converter's size with one label in the form's font:
// the reference start-up for a window that draws text, fonts set up.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include "probe.h"

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setFixedSize(326, 331);
  window.setWindowTitle(QStringLiteral("Tavolen Converter"));
  QFont font(QStringLiteral("Menlo"));
  font.setPixelSize(13);
  window.setFont(font);
  QLabel label(QStringLiteral("Tavolen Converter"), &window);
  label.setGeometry(10, 10, 306, 20);
  TStartupProbe probe(&window);
  window.show();
  return application.exec();
}
