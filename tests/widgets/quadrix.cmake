# The video-window grid.
lumora_test(test_quadrix LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_quadrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_quadrixhost TIMEOUT 120)
