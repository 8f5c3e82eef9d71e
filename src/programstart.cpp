#include "programstart.h"

#include <csignal>
#include <cstdlib>
#include <memory>

#include "mainunit.h"
#include "platform/application.h"
#include "platform/net/httpsend.h"
#include "platform/styles/stylescene.h"

int ProgramStart(int &argc, char **argv, const std::function<void(TTavolenForm &)> &created) {
  // A peer that closes early must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // libcurl is loaded and initialised by the first request; this ends it.
  tavolen::HttpGlobal http;

  TApplication application(argc, argv);
  application.SetTitle(QStringLiteral("Tavolen Converter"));
  // Names tavolen.desktop, where Wayland compositors find the window's icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tavolen"));
  tavolen::UseBuiltInStyle(application);
  application.InstallTerminationSignals();

  auto form = std::make_unique<TTavolenForm>();
  if (created) created(*form);
  const int exitCode = application.Run();
  form.reset();
  // A save that failed on the way out, shown or (after a signal) written to
  // standard error: the status is what tells a session manager or a script.
  return application.EndFailed() ? EXIT_FAILURE : exitCode;
}
