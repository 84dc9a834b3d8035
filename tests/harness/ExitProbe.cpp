// A tiny program for the wrapper tests: "exit N" returns N, "crash" dereferences null.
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
  std::fprintf(stderr, "usage: qzharness_exit exit N | crash\n");
  return 2;
}
