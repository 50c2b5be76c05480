# The video-window grid.
lumora_test(test_quadrix LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_quadrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_quadrix lumora_widgets lumora_media TIMEOUT 120)
