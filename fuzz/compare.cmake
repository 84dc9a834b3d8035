# Random bytes through the line reader, the line keys and both difference engines: the two
# engines must agree on the size of a valid edit script for the lines and for the characters.
qz_fuzzer(compare_diff SOURCES fuzz/compare_diff.cpp
  compare/engine/DiffTypes.cpp compare/engine/Diff_ND.cpp compare/engine/Diff_NP.cpp compare/engine/Diff.cpp compare/engine/DiffCrc32.cpp compare/engine/DiffLineKeys.cpp compare/engine/DiffCaseFoldingPortable.cpp
  foundation/streams/BufferedStreamReader.cpp foundation/streams/BufferedStreamReaderWide.cpp
  ${QZ_SYSUTILS} platform/rtl/Streams.cpp)
