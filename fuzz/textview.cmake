# The text view's stream search, checked against a plain search of every position.
qz_fuzzer(textview_search SOURCES fuzz/textview_search.cpp LIBS platform/textview)
