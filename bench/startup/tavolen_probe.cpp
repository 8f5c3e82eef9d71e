// The program's own start, as main() does it, with the probe attached.
#include <csignal>

#include "mainunit.h"
#include "platform/application.h"
#include "platform/net/httpsend.h"
#include "platform/styles/stylescene.h"
#include "probe.h"

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  tavolen::HttpGlobal http;
  TApplication application(argc, argv);
  application.SetTitle(QStringLiteral("Tavolen Converter"));
  tavolen::UseBuiltInStyle(application);
  application.InstallTerminationSignals();
  auto form = std::make_unique<TTavolenForm>();
  TStartupProbe probe(form.get());
  const int exitCode = application.Run();
  form.reset();
  return exitCode;
}
