# The highlighter files' reader of the source-code view.
qz_fuzzer(viewer_highlighter SOURCES fuzz/viewer_highlighter.cpp viewer/scintilla/SciPropertyLoader.cpp
  platform/rtl/SysUtils.cpp platform/rtl/Masks.cpp)
