# The highlighter files' reader of the source-code view.
qz_fuzzer(viewer_highlighter SOURCES fuzz/viewer_highlighter.cpp LIBS viewer/scintilla)

# The playlist readers, one harness per format, and the audio tag reader.
if(QZ_HAVE_PUGIXML)
  set(formats m3u asx pls xspf wpl mpcpl lap itunes)
  set(index 1)
  foreach(f IN LISTS formats)
    qz_fuzzer(viewer_playlist_${f} SOURCES fuzz/viewer_playlist.cpp LIBS viewer/playlist)
    target_compile_definitions(fuzz_viewer_playlist_${f} PRIVATE QZ_PLAYLIST_FORMAT=${index})
    math(EXPR index "${index} + 1")
  endforeach()
endif()
if(QZ_HAVE_TAGLIB)
  qz_fuzzer(platform_audiotags SOURCES fuzz/platform_audiotags.cpp LIBS platform/audiotags)
endif()

# ExifTool's answers (the JSON parser and the framing of the metadata client).
qz_fuzzer(viewer_exiftool SOURCES fuzz/viewer_exiftool.cpp LIBS viewer/metadata)
