# The program's command-line reader: it also reads the command line another process hands over.
qz_fuzzer(app_cmdline SOURCES tests/app/FuzzCmdLine.cpp app/entry/UHandleNonCMDParams.cpp ${QZ_SYSUTILS})
# The update check's version page and the news feed (pugixml from tools/thirdparty native).
qz_fuzzer(app_update_page SOURCES tests/app/FuzzUpdatePage.cpp app/update/uAutoUpdateRules.cpp ${QZ_SYSUTILS})
set(QZ_THIRDPARTY "" CACHE PATH "tools/thirdparty's cache folder (<cache>/thirdparty)")
if(EXISTS ${QZ_THIRDPARTY}/native/static/pugixml/src/pugixml.cpp)
  file(REAL_PATH ${QZ_THIRDPARTY}/native/static/pugixml QZ_NATIVE_PUGIXML_FEED)
  qz_fuzzer(app_news_feed SOURCES tests/app/FuzzNewsFeed.cpp app/update/RSSFeedParse.cpp ${QZ_SYSUTILS}
    ${QZ_NATIVE_PUGIXML_FEED}/src/pugixml.cpp)
  target_include_directories(fuzz_app_news_feed SYSTEM PRIVATE ${QZ_NATIVE_PUGIXML_FEED}/src)
endif()
