# Random bytes through the line reader, the line keys and both difference engines: the two
# engines must agree on the size of a valid edit script for the lines and for the characters.
qz_fuzzer(compare_diff SOURCES fuzz/compare_diff.cpp
  compare/DiffTypes.cpp compare/Diff_ND.cpp compare/Diff_NP.cpp compare/Diff.cpp compare/DiffCrc32.cpp compare/DiffLineKeys.cpp compare/DiffCaseFoldingPortable.cpp
  foundation/BufferedStreamReader.cpp foundation/BufferedStreamReaderWide.cpp
  ${QZ_SYSUTILS} platform/rtl/Streams.cpp)
