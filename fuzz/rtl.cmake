# The ini reader and the delimited-text parser of the runtime layer.
qz_fuzzer(rtl_ini SOURCES fuzz/rtl_ini.cpp LIBS platform/rtl)
qz_fuzzer(rtl_delimited SOURCES fuzz/rtl_delimited.cpp LIBS platform/rtl)
