/*
 * Runs the tests under a widget application, offscreen unless a platform is set, with a private
 * runtime folder.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "scratchdir.h"

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  const tavolen::test::RuntimeDir runtime;
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
