# The ini reader and the delimited-text parser of the runtime layer. Every portable source of the
# layer is linked in, so that the native build shows they need no Windows.
set(QZ_RTL_PORTABLE
  ${QZ_SYSUTILS} platform/rtl/Streams.cpp platform/rtl/StringList.cpp platform/rtl/IniFiles.cpp
  platform/rtl/Masks.cpp platform/rtl/SyncObjs.cpp)
qz_fuzzer(rtl_ini SOURCES fuzz/rtl_ini.cpp ${QZ_RTL_PORTABLE})
qz_fuzzer(rtl_delimited SOURCES fuzz/rtl_delimited.cpp ${QZ_RTL_PORTABLE})
