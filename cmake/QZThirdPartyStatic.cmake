# Libraries compiled into the program, built from Debian's sources by tools/thirdparty into
# <thirdparty>/<arch>/static/<package> (a link to the built version):
#   qz_taglib   TagLib, a static library (tags and pictures of audio files)
#   qz_pugixml  pugixml, compiled here from its source (XML playlists)
# QZ_THIRDPARTY_FOUND is false when they are missing (a configure of a helper alone, say); the
# folders that need them are then left out with a warning.
set(QZ_THIRDPARTY "" CACHE PATH "tools/thirdparty's cache folder (<cache>/thirdparty)")
if(NOT QZ_THIRDPARTY)
  if(QZ_STAGE)
    get_filename_component(QZ_THIRDPARTY ${QZ_STAGE} DIRECTORY)
  elseif(DEFINED ENV{QZ_CACHE})
    set(QZ_THIRDPARTY $ENV{QZ_CACHE}/thirdparty)
  else()
    set(QZ_THIRDPARTY $ENV{HOME}/.cache/quazelbrook/thirdparty)
  endif()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QZ_STATIC_DIR ${QZ_THIRDPARTY}/x86_64/static)
else()
  set(QZ_STATIC_DIR ${QZ_THIRDPARTY}/i686/static)
endif()

set(QZ_THIRDPARTY_FOUND FALSE)
if(EXISTS ${QZ_STATIC_DIR}/taglib/lib/libtag.a AND EXISTS ${QZ_STATIC_DIR}/pugixml/src/pugixml.cpp)
  set(QZ_THIRDPARTY_FOUND TRUE)
  # The links are resolved once, so that a newer version built later is taken at the next configure.
  file(REAL_PATH ${QZ_STATIC_DIR}/taglib QZ_TAGLIB_DIR)
  file(REAL_PATH ${QZ_STATIC_DIR}/pugixml QZ_PUGIXML_DIR)

  add_library(qz_taglib STATIC IMPORTED GLOBAL)
  set_target_properties(qz_taglib PROPERTIES
    IMPORTED_LOCATION ${QZ_TAGLIB_DIR}/lib/libtag.a
    INTERFACE_COMPILE_DEFINITIONS TAGLIB_STATIC)
  target_include_directories(qz_taglib SYSTEM INTERFACE ${QZ_TAGLIB_DIR}/include)

  add_library(qz_pugixml STATIC ${QZ_PUGIXML_DIR}/src/pugixml.cpp)
  target_include_directories(qz_pugixml SYSTEM PUBLIC ${QZ_PUGIXML_DIR}/src)
else()
  message(WARNING "TagLib and pugixml are not built in ${QZ_STATIC_DIR} (tools/thirdparty): "
                  "the audio tags and the playlists are left out of this build")
endif()
