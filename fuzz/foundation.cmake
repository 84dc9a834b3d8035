# The language-file reader (with the constants stream and the escapes) and the PIDL text parser.
qz_fuzzer(foundation_lng SOURCES fuzz/foundation_lng.cpp LIBS foundation/lang)
qz_fuzzer(foundation_pidltext SOURCES fuzz/foundation_pidltext.cpp LIBS foundation/shell)
