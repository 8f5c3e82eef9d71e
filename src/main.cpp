// The program start: brings up the platform, creates the converter window
// and runs the message loop until the window is closed.
#include <csignal>

#include "mainunit.h"
#include "platform/application.h"
#include "platform/net/httpsend.h"
#include "platform/styles/stylescene.h"

int main(int argc, char **argv) {
  // A peer that closes early must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  tavolen::HttpGlobal http;

  TApplication application(argc, argv);
  application.SetTitle(QStringLiteral("Tavolen Converter"));
  tavolen::UseBuiltInStyle(application);
  application.InstallTerminationSignals();

  auto form = std::make_unique<TTavolenForm>();
  const int exitCode = application.Run();
  form.reset();
  return exitCode;
}
