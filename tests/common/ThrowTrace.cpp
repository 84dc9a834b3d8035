// Every test program is linked with --wrap=__cxa_throw and this file: a length_error or an
// out_of_range (a string or a container used with a bad size or index) prints, as it is thrown,
// the return addresses of the throwing thread. GoogleTest reports only the exception's text, and
// a fault that shows once in many loaded runs must be found from that one run's log.
// The addresses are relative to the program's image: the function holding ImageBase + rva
// (ImageBase from objdump -p) is the last at or below it in `x86_64-w64-mingw32-nm -C <program> | sort`
// (the builds have no line tables).
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <typeinfo>

extern "C" [[noreturn]] void __real___cxa_throw(void* Object, std::type_info* Type, void (*Destroy)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* Object, std::type_info* Type, void (*Destroy)(void*)) {
  if (Type && (*Type == typeid(std::length_error) || *Type == typeid(std::out_of_range))) {
    void* Frames[48];
    const USHORT N = RtlCaptureStackBackTrace(1, 48, Frames, nullptr);
    const auto* Base = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
    std::fprintf(stderr, "thrown %s (\"%s\") at, relative to the program's image:\n", Type->name(),
                 static_cast<const std::exception*>(Object)->what());
    for (USHORT i = 0; i < N; ++i) {
      HMODULE M = nullptr;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(Frames[i]), &M);
      if (M == reinterpret_cast<HMODULE>(const_cast<char*>(Base)))
        std::fprintf(stderr, "  rva 0x%llx\n",
                     static_cast<unsigned long long>(static_cast<const char*>(Frames[i]) - Base));
      else
        std::fprintf(stderr, "  %p (another module)\n", Frames[i]);
    }
    std::fflush(stderr);
  }
  __real___cxa_throw(Object, Type, Destroy);
}
