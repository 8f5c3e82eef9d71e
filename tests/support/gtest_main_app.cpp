/*
 * Runs the tests with the program's own application set up as it is at start-up. A private runtime
 * folder and a scratch home, with the settings under it, keep the tests away from the user's
 * files.
 */
#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/net/httpsend.h"
#include "platform/styles/stylescene.h"
#include "scratchdir.h"

// The window needs the program's own application object, as in main().
int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  const tavolen::test::RuntimeDir runtime;
  const tavolen::test::ScratchDir home("home");
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  tavolen::HttpGlobal http;
  TApplication app(argc, argv);
  app.InstallTerminationSignals();
  app.SetTitle(QStringLiteral("Tavolen Converter"));
  tavolen::UseBuiltInStyle(app);
  return RUN_ALL_TESTS();
}
