# The code of the tree that builds without Windows, one library per folder, lowest layer first.
qz_portable(platform/rtl SOURCES
  SysUtils.cpp SysUtilsEncoding.cpp SysUtilsStrings.cpp SysUtilsFloat.cpp SysUtilsDateTime.cpp
  Streams.cpp StringList.cpp IniFiles.cpp Masks.cpp SyncObjs.cpp)
qz_portable(platform/net SOURCES ftplist.cpp)
qz_portable(platform/textview SOURCES ATStreamSearch.cpp DEPS platform/rtl)
qz_portable(foundation/streams SOURCES BufferedStreamReader.cpp BufferedStreamReaderWide.cpp DEPS platform/rtl)
qz_portable(foundation/lang SOURCES DKLang.cpp DEPS platform/rtl)
qz_portable(foundation/shell SOURCES libQZPIDLText.cpp)
qz_portable(foundation/thumbs SOURCES DWGView.cpp QOIImage.cpp PictureSize.cpp)
qz_portable(fileops/detect SOURCES uNonWinFSDetectType.cpp)
qz_portable(fileops/sevenzip SOURCES uSevenZipVolumes.cpp uArchivePaths.cpp)
qz_portable(hashing/digests SOURCES
  DECUtil.cpp DECCPU.cpp DECFormat.cpp DECHashBase.cpp DECHashTables.cpp DECHashMD.cpp DECHashSHA3.cpp
  DECHashOther.cpp DECHashSquareSapphire.cpp DECHashAccel.cpp DECCRC.cpp uHashAlgorithms.cpp uHashFiles.cpp
  DEPS platform/rtl)
# nlohmann-json from the host's headers.
qz_portable(hashing/hashtool SOURCES uVirusTotal.cpp DEPS platform/rtl)
qz_portable(compare/engine SOURCES
  DiffTypes.cpp Diff_ND.cpp Diff_NP.cpp Diff.cpp DiffCrc32.cpp DiffLineKeys.cpp DiffCaseFoldingPortable.cpp
  DEPS foundation/streams platform/rtl)
qz_portable(panel/navigation SOURCES QZCrumbPaths.cpp)
qz_portable(panel/search SOURCES FindFileContent.cpp DEPS foundation/streams platform/rtl)
qz_portable(viewer/scintilla SOURCES SciPropertyLoader.cpp DEPS platform/rtl)
qz_portable(viewer/metadata SOURCES ExifToolAnswer.cpp DEPS platform/rtl)
qz_portable(app/entry SOURCES UHandleNonCMDParams.cpp DEPS platform/rtl)

# The folders whose code needs TagLib or pugixml, built by tools/thirdparty native (with the
# harnesses' instrumentation); without them these libraries and their harnesses are left out.
set(QZ_NATIVE_STATIC ${QZ_THIRDPARTY}/native/static)
set(QZ_HAVE_PUGIXML OFF)
if(EXISTS ${QZ_NATIVE_STATIC}/pugixml/src/pugixml.cpp)
  set(QZ_HAVE_PUGIXML ON)
  file(REAL_PATH ${QZ_NATIVE_STATIC}/pugixml QZ_NATIVE_PUGIXML)
  qz_portable(thirdparty/pugixml SOURCES ${QZ_NATIVE_PUGIXML}/src/pugixml.cpp)
  target_include_directories(portable_thirdparty_pugixml SYSTEM PUBLIC ${QZ_NATIVE_PUGIXML}/src)
  qz_portable(viewer/playlist SOURCES PlaylistFormats.cpp DEPS platform/rtl thirdparty/pugixml)
else()
  message(WARNING "No native pugixml in ${QZ_NATIVE_STATIC} (tools/thirdparty native): "
                  "the news feed and playlist harnesses are left out")
endif()
if(QZ_HAVE_PUGIXML)
  qz_portable(app/update SOURCES uAutoUpdateRules.cpp RSSFeedParse.cpp DEPS platform/rtl thirdparty/pugixml)
else()
  qz_portable(app/update SOURCES uAutoUpdateRules.cpp DEPS platform/rtl)
endif()
set(QZ_HAVE_TAGLIB OFF)
if(EXISTS ${QZ_NATIVE_STATIC}/taglib/lib/libtag.a)
  set(QZ_HAVE_TAGLIB ON)
  file(REAL_PATH ${QZ_NATIVE_STATIC}/taglib QZ_NATIVE_TAGLIB)
  qz_portable(platform/audiotags SOURCES AudioTagReader.cpp DEPS platform/rtl)
  target_include_directories(portable_platform_audiotags SYSTEM PUBLIC ${QZ_NATIVE_TAGLIB}/include)
  target_compile_definitions(portable_platform_audiotags PUBLIC TAGLIB_STATIC)
  target_link_libraries(portable_platform_audiotags PUBLIC ${QZ_NATIVE_TAGLIB}/lib/libtag.a)
else()
  message(WARNING "No native TagLib in ${QZ_NATIVE_STATIC} (tools/thirdparty native): "
                  "the audio tag harness is left out")
endif()
