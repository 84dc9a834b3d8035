# Archive format detection (whole files in memory), the volume-name rules of archive sets and
# the check of item paths before extraction.
qz_fuzzer(archive_detect SOURCES fuzz/fileops/archive_detect.cpp LIBS fileops/detect)
qz_fuzzer(archive_volumes SOURCES fuzz/fileops/archive_volumes.cpp LIBS fileops/sevenzip)
