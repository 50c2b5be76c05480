# The skin's pictures.
lumora_test(test_skinicons LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_skinicons.cpp
  LIBS lumora_widgets TIMEOUT 60)
