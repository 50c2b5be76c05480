# Fields in both skins: a field that cannot be changed looks so.
lumora_test(test_disabledfields LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_disabledfields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 60)
add_dependencies(test_disabledfields lumora_resources)
