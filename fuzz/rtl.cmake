# The ini reader and the delimited-text parser of the runtime layer.
set(QZ_RTL_PORTABLE
  platform/rtl/SysUtils.cpp platform/rtl/Streams.cpp platform/rtl/StringList.cpp platform/rtl/IniFiles.cpp)
qz_fuzzer(rtl_ini SOURCES fuzz/rtl_ini.cpp ${QZ_RTL_PORTABLE})
qz_fuzzer(rtl_delimited SOURCES fuzz/rtl_delimited.cpp ${QZ_RTL_PORTABLE})
