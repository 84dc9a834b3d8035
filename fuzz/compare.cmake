# Random bytes through the line reader, the line keys and both difference engines: the two
# engines must agree on the size of a valid edit script for the lines and for the characters.
qz_fuzzer(compare_diff SOURCES fuzz/compare_diff.cpp LIBS compare/engine)
