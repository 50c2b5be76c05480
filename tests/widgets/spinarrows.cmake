# Step arrows of spin boxes and time fields in both skins.
lumora_test(test_spinarrows LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_spinarrows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 60)
add_dependencies(test_spinarrows lumora_resources)
