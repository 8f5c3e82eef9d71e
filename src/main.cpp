/*
 * Passes the command line to ProgramStart and returns its result as the exit status.
 */
#include "programstart.h"

int main(int argc, char **argv) { return ProgramStart(argc, argv); }
