# The highlighter files' reader of the source-code view.
qz_fuzzer(viewer_highlighter SOURCES fuzz/viewer_highlighter.cpp viewer/scintilla/SciPropertyLoader.cpp
  ${QZ_SYSUTILS} platform/rtl/Masks.cpp)

# The playlist readers, one harness per format, and the audio tag reader. TagLib (built with the
# harnesses' instrumentation) and pugixml come from tools/thirdparty native.
set(QZ_THIRDPARTY "" CACHE PATH "tools/thirdparty's cache folder (<cache>/thirdparty)")
set(QZ_NATIVE_STATIC ${QZ_THIRDPARTY}/native/static)
if(EXISTS ${QZ_NATIVE_STATIC}/taglib/lib/libtag.a AND EXISTS ${QZ_NATIVE_STATIC}/pugixml/src/pugixml.cpp)
  file(REAL_PATH ${QZ_NATIVE_STATIC}/taglib QZ_NATIVE_TAGLIB)
  file(REAL_PATH ${QZ_NATIVE_STATIC}/pugixml QZ_NATIVE_PUGIXML)
  set(formats m3u asx pls xspf wpl mpcpl lap itunes)
  set(index 1)
  foreach(f IN LISTS formats)
    qz_fuzzer(viewer_playlist_${f} SOURCES fuzz/viewer_playlist.cpp viewer/playlist/PlaylistFormats.cpp
      ${QZ_SYSUTILS} ${QZ_NATIVE_PUGIXML}/src/pugixml.cpp)
    target_include_directories(fuzz_viewer_playlist_${f} SYSTEM PRIVATE ${QZ_NATIVE_PUGIXML}/src)
    target_compile_definitions(fuzz_viewer_playlist_${f} PRIVATE QZ_PLAYLIST_FORMAT=${index})
    math(EXPR index "${index} + 1")
  endforeach()
  qz_fuzzer(platform_audiotags SOURCES fuzz/platform_audiotags.cpp platform/audiotags/AudioTagReader.cpp
    ${QZ_SYSUTILS})
  target_include_directories(fuzz_platform_audiotags SYSTEM PRIVATE ${QZ_NATIVE_TAGLIB}/include)
  target_compile_definitions(fuzz_platform_audiotags PRIVATE TAGLIB_STATIC)
  target_link_libraries(fuzz_platform_audiotags PRIVATE ${QZ_NATIVE_TAGLIB}/lib/libtag.a)
else()
  message(WARNING "No native TagLib and pugixml in ${QZ_NATIVE_STATIC} (tools/thirdparty native): "
                  "the playlist and audio tag harnesses are left out")
endif()

# ExifTool's answers (the JSON parser and the framing of the metadata client).
qz_fuzzer(viewer_exiftool SOURCES fuzz/viewer_exiftool.cpp viewer/metadata/ExifToolAnswer.cpp ${QZ_SYSUTILS})
