# The content matcher of the find engine, checked against a plain reference search.
qz_fuzzer(panel_content SOURCES fuzz/panel_content.cpp LIBS panel/search)
# The breadcrumb bar's text crumbs: any text gives crumbs whose paths nest, a container walk that
# ends, and captions without a lone "&".
qz_fuzzer(panel_crumbs SOURCES fuzz/panel_crumbs.cpp LIBS panel/navigation)
