# The program's command-line reader: it also reads the command line another process hands over.
qz_fuzzer(app_cmdline SOURCES tests/app/FuzzCmdLine.cpp app/entry/UHandleNonCMDParams.cpp platform/rtl/SysUtils.cpp)
