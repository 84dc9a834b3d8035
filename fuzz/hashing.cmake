# Digests: chunk invariance and instruction-set vs portable routines, under the sanitizers.
qz_fuzzer(hashing SOURCES
  tests/hashing/FuzzDigests.cpp
  hashing/digests/DECUtil.cpp hashing/digests/DECCPU.cpp hashing/digests/DECFormat.cpp hashing/digests/DECHashBase.cpp
  hashing/digests/DECHashTables.cpp hashing/digests/DECHashMD.cpp hashing/digests/DECHashSHA3.cpp hashing/digests/DECHashOther.cpp
  hashing/digests/DECHashSquareSapphire.cpp hashing/digests/DECHashAccel.cpp hashing/digests/DECCRC.cpp hashing/digests/uHashAlgorithms.cpp
  ${QZ_SYSUTILS})
# Checksum files: the reader on any bytes, and what we write read back unchanged.
qz_fuzzer(hashing_checksums SOURCES
  tests/hashing/FuzzChecksumFiles.cpp
  hashing/digests/uHashFiles.cpp
  hashing/digests/DECUtil.cpp hashing/digests/DECCPU.cpp hashing/digests/DECFormat.cpp hashing/digests/DECHashBase.cpp
  hashing/digests/DECHashTables.cpp hashing/digests/DECHashMD.cpp hashing/digests/DECHashSHA3.cpp hashing/digests/DECHashOther.cpp
  hashing/digests/DECHashSquareSapphire.cpp hashing/digests/DECHashAccel.cpp hashing/digests/DECCRC.cpp hashing/digests/uHashAlgorithms.cpp
  ${QZ_SYSUTILS})
# VirusTotal answers and the look-up rules (nlohmann-json from the host's headers).
qz_fuzzer(hashing_virustotal SOURCES tests/hashing/FuzzVirusTotal.cpp hashing/hashtool/uVirusTotal.cpp ${QZ_SYSUTILS})
