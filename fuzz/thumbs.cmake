# The drawing-file preview parser, the QOI decoder and the picture-header size reader (the own
# thumbnail decoders' parsers).
qz_fuzzer(foundation_dwg SOURCES fuzz/foundation_dwg.cpp LIBS foundation/thumbs)
