// The program. Its run lives in QuazelbrookProgram, which the tests' main-window host runs too.
#include "app/QuazelbrookProgram.h"

int main() { return QuazelbrookMain(); }
