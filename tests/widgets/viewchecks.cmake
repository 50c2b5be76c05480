# Check boxes inside tables, trees and lists stand out in both skins.
lumora_test(test_viewchecks LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_viewchecks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 60)
add_dependencies(test_viewchecks lumora_resources)
