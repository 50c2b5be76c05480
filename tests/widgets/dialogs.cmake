# Framed dialogs, notices, meter, buttons, editors, delegates, flow layout, lock and about.
foreach(_t titledialog hintdialog cpuandram buttons calendar delegates iplineedit filelineedit flowlayout busywait)
  lumora_test(test_${_t} LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${_t}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 60)
  add_dependencies(test_${_t} lumora_resources)
endforeach()
foreach(_t lockdialog aboutdialog screenshots)
  lumora_test(test_${_t} LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${_t}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_mainwindow TIMEOUT 90)
  add_dependencies(test_${_t} lumora_resources)
endforeach()
# The live page's channel tree and grid, Event Setup and the playback page's lists are shot too,
# against the data fixture's devices.
target_link_libraries(test_screenshots PRIVATE lumora_pages_liveview lumora_pages_playback lumora_pages_alarmconfig
  lumora_quadrixhost)
target_include_directories(test_screenshots PRIVATE ${PROJECT_SOURCE_DIR}/tests/data ${PROJECT_SOURCE_DIR}/tests/mainwindow
  ${PROJECT_SOURCE_DIR}/tests/pages)
# Panes whose first width the operator sets and the program keeps.
lumora_test(test_keptsplitter LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_keptsplitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widgetfixture.h LIBS lumora_widgets TIMEOUT 60)
# The notices' focus behaviour on a real (virtual) X display.
add_test(NAME test_hintdialog_x11
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/xdisplay.sh $<TARGET_FILE:test_hintdialog> arrivingNoticeAndMeterLeaveTypingAndMenuAlone)
set_tests_properties(test_hintdialog_x11 PROPERTIES LABELS widgets TIMEOUT 60
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LUMORA_DIST=${LUMORA_DIST}")
