# The drawing-file preview parser and the QOI decoder (the own thumbnail decoders' parsers).
qz_fuzzer(foundation_dwg SOURCES fuzz/foundation_dwg.cpp LIBS foundation/thumbs)
