# Trees, drag payload, organisation device tree, paging bar and tables.
lumora_test(test_treedrag LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_treedrag.cpp
  LIBS lumora_widgets TIMEOUT 60)
lumora_test(test_logindevicetree LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logindevicetree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 60)
target_include_directories(test_logindevicetree PRIVATE ${PROJECT_SOURCE_DIR}/tests/data)
lumora_test(test_turepage LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_turepage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 60)
lumora_test(test_tables LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 60)
lumora_test(test_treenametips LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_treenametips.cpp
  LIBS lumora_widgets TIMEOUT 60)
lumora_test(test_devicenodekeeper LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devicenodekeeper.cpp
  LIBS lumora_widgets TIMEOUT 60)
lumora_test(test_tablepositions LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tablepositions.cpp
  LIBS lumora_widgets TIMEOUT 60)
