# Digests: chunk invariance and instruction-set vs portable routines, under the sanitizers.
qz_fuzzer(hashing SOURCES
  tests/hashing/FuzzDigests.cpp
  hashing/DECUtil.cpp hashing/DECCPU.cpp hashing/DECFormat.cpp hashing/DECHashBase.cpp
  hashing/DECHashTables.cpp hashing/DECHashMD.cpp hashing/DECHashSHA3.cpp hashing/DECHashOther.cpp
  hashing/DECHashSquareSapphire.cpp hashing/DECHashAccel.cpp hashing/DECCRC.cpp hashing/uHashAlgorithms.cpp
  ${QZ_SYSUTILS})
# Checksum files: the reader on any bytes, and what we write read back unchanged.
qz_fuzzer(hashing_checksums SOURCES
  tests/hashing/FuzzChecksumFiles.cpp
  hashing/uHashFiles.cpp
  hashing/DECUtil.cpp hashing/DECCPU.cpp hashing/DECFormat.cpp hashing/DECHashBase.cpp
  hashing/DECHashTables.cpp hashing/DECHashMD.cpp hashing/DECHashSHA3.cpp hashing/DECHashOther.cpp
  hashing/DECHashSquareSapphire.cpp hashing/DECHashAccel.cpp hashing/DECCRC.cpp hashing/uHashAlgorithms.cpp
  ${QZ_SYSUTILS})
# VirusTotal answers and the look-up rules (nlohmann-json from the host's headers).
qz_fuzzer(hashing_virustotal SOURCES tests/hashing/FuzzVirusTotal.cpp hashing/uVirusTotal.cpp ${QZ_SYSUTILS})
