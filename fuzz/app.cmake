# The program's command-line reader: it also reads the command line another process hands over.
qz_fuzzer(app_cmdline SOURCES tests/app/FuzzCmdLine.cpp LIBS app/entry)
# The update check's version page and the news feed.
qz_fuzzer(app_update_page SOURCES tests/app/FuzzUpdatePage.cpp LIBS app/update)
if(QZ_HAVE_PUGIXML)
  qz_fuzzer(app_news_feed SOURCES tests/app/FuzzNewsFeed.cpp LIBS app/update)
endif()
