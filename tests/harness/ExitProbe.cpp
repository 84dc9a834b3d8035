// A tiny program for the wrapper tests: "exit N" returns N, "crash" dereferences null, "hang"
// never returns, "unixexit" says a test started and then ends its Unix process behind Wine's back
// (as the X library does on an X error), which leaves the Windows exit code at 0. "notstarted
// ERROR FLAG" plays a start Wine lost: the first time (FLAG, a file, does not exist yet; it is made)
// it prints the wrapper's "cannot start" line with ERROR and returns 2, the next time it returns 0.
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
#if defined(__x86_64__)
  if (argc >= 2 && std::strcmp(argv[1], "unixexit") == 0) {
    std::printf("[==========] Running 1 test from 1 test suite.\n");
    std::fflush(stdout);
    long Code = 1;
    asm volatile("syscall" : : "a"(231L), "D"(Code) : "rcx", "r11", "memory");  // exit_group(1)
  }
#endif
  if (argc >= 4 && std::strcmp(argv[1], "notstarted") == 0) {
    if (GetFileAttributesA(argv[3]) != INVALID_FILE_ATTRIBUTES) return 0;
    HANDLE Flag = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (Flag != INVALID_HANDLE_VALUE) CloseHandle(Flag);
    std::fprintf(stderr, "exit-code.exe: cannot start %s (error %s)\n", argv[0], argv[2]);
    return 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "hang") == 0) {
    for (;;) Sleep(1000);
  }
  std::fprintf(stderr, "usage: qzharness_exit exit N | crash | hang | unixexit | notstarted ERROR FLAG\n");
  return 2;
}
