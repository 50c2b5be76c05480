# Trees, drag payload, organisation device tree, paging bar and tables.
lumora_test(test_treedrag LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_treedrag.cpp
  LIBS lumora_widgets TIMEOUT 60)
