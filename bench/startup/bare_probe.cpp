// A bare Qt window of the converter's size: the reference start-up.
#include <QApplication>
#include <QWidget>

#include "probe.h"

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setFixedSize(326, 331);
  window.setWindowTitle(QStringLiteral("Tavolen Converter"));
  TStartupProbe probe(&window);
  window.show();
  return application.exec();
}
