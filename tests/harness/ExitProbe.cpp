// A tiny program for the wrapper tests: "exit N" returns N, "crash" dereferences null, "hang"
// never returns.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "crash") == 0) {
    volatile int* p = nullptr;
    *p = 1;
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "hang") == 0) {
    for (;;) Sleep(1000);
  }
  std::fprintf(stderr, "usage: qzharness_exit exit N | crash | hang\n");
  return 2;
}
