# The language-file reader (with the constants stream and the escapes) and the PIDL text parser.
qz_fuzzer(foundation_lng SOURCES fuzz/foundation_lng.cpp foundation/lang/DKLang.cpp
  ${QZ_SYSUTILS} platform/rtl/Streams.cpp platform/rtl/StringList.cpp)
qz_fuzzer(foundation_pidltext SOURCES fuzz/foundation_pidltext.cpp foundation/shell/libQZPIDLText.cpp)
