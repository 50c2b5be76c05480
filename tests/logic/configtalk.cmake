# Configuration and PTZ module, talk module and talk session; G.711 encoding.
lumora_test(test_g711encoder LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_g711encoder.cpp
  LIBS lumora_logic lumora_mediacommon TIMEOUT 60)
target_include_directories(test_g711encoder PRIVATE ${CMAKE_SOURCE_DIR}/platform/mediacommon)
if(TARGET devsim AND TARGET norvsdk)
  add_library(logic_simprocess STATIC ${CMAKE_CURRENT_LIST_DIR}/simprocess.cpp ${CMAKE_CURRENT_LIST_DIR}/simprocess.h)
  target_link_libraries(logic_simprocess PUBLIC platform_simfixture Qt6::Core)
  target_include_directories(logic_simprocess PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
  # The module waits a fixed second for a device's answer; the decoder tables (2.7 MB) can take
  # longer than that on a loaded machine, so the SDK waits at least 20 s here.
  lumora_test(test_configuremdl LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_configuremdl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logicsimenv.h ${CMAKE_CURRENT_LIST_DIR}/fakemodule.h
    LIBS lumora_logic logic_simprocess TIMEOUT 180 ENV NORVSDK_MIN_REPLY_MS=20000)
  add_dependencies(test_configuremdl devsim norvsdk sdkinfo)
endif()
if(TARGET devsim AND TARGET norvsdk)
  lumora_test(test_devtalkmdl LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devtalkmdl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logicsimenv.h ${CMAKE_CURRENT_LIST_DIR}/faketalkaudio.h
    LIBS lumora_logic logic_simprocess lumora_mediacommon TIMEOUT 180)
  target_include_directories(test_devtalkmdl PRIVATE ${CMAKE_SOURCE_DIR}/platform/mediacommon)
  add_dependencies(test_devtalkmdl devsim norvsdk sdkinfo)
endif()
