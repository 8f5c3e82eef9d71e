#pragma once

#include <functional>

class TTavolenForm;

// The program's start: brings up the platform, creates the converter window
// and runs the message loop until the window is closed. created, when given,
// sees the window before the loop starts (the start-up benchmark uses it).
// After SIGTERM or SIGHUP the result is EXIT_FAILURE when a save on the way
// out failed.
int ProgramStart(int &argc, char **argv, const std::function<void(TTavolenForm &)> &created = {});
