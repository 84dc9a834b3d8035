#pragma once
// The program's whole run, from the process entry to the exit code: the mode runners, the main
// window's commands and the archive factories registered, then the entry's main block. The
// executable's main() is this call alone, so that a test host runs exactly what the program runs.
int QuazelbrookMain();
