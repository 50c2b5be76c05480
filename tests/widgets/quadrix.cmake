# The video-window grid.
lumora_test(test_quadrix LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_quadrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_quadrixhost TIMEOUT 120)
# The words a waiting window and the search's missing-disk notice say, in both skins.
lumora_test(test_windowwords LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windowwords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_quadrixhost TIMEOUT 120)
add_dependencies(test_windowwords lumora_resources)
