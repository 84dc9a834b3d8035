# The FTP listing parser (LIST lines against masks, MLSD facts).
qz_fuzzer(ftp_list SOURCES fuzz/net/ftp_list.cpp LIBS platform/net)
