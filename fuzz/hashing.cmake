# Digests: chunk invariance and instruction-set vs portable routines, under the sanitizers.
qz_fuzzer(hashing SOURCES tests/hashing/FuzzDigests.cpp LIBS hashing/digests)
# Checksum files: the reader on any bytes, and what we write read back unchanged.
qz_fuzzer(hashing_checksums SOURCES tests/hashing/FuzzChecksumFiles.cpp LIBS hashing/digests)
# VirusTotal answers and the look-up rules.
qz_fuzzer(hashing_virustotal SOURCES tests/hashing/FuzzVirusTotal.cpp LIBS hashing/hashtool)
