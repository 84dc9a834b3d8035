# The content matcher of the find engine, checked against a plain reference search.
qz_fuzzer(panel_content SOURCES fuzz/panel_content.cpp panel/FindFileContent.cpp
  platform/rtl/SysUtils.cpp platform/rtl/Streams.cpp platform/rtl/StringList.cpp)
