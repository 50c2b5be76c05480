# Tables keep their columns inside their views.
lumora_test(test_tablefit LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tablefit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 120)
add_dependencies(test_tablefit lumora_resources)
