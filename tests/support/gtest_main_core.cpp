/*
 * Runs the tests under a core application, with a private runtime folder set first.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "scratchdir.h"

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  const tavolen::test::RuntimeDir runtime;
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
