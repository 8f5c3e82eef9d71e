// The program's own start, with the probe attached to its window.
#include <memory>

#include "mainunit.h"
#include "probe.h"
#include "programstart.h"

int main(int argc, char **argv) {
  std::unique_ptr<TStartupProbe> probe;
  return ProgramStart(argc, argv, [&](TTavolenForm &form) { probe = std::make_unique<TStartupProbe>(&form); });
}
