# SDK manager, bindings and dynamic-DNS look-up, against small fixture libraries built here.
set(_sdk_fixture_dir ${CMAKE_BINARY_DIR}/tests/sdkfixtures)
function(_sdk_fixture name source)
  add_library(${name} SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/${source})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${_sdk_fixture_dir} C_VISIBILITY_PRESET hidden)
  target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()
_sdk_fixture(fakenorv fakenorv.c)
_sdk_fixture(fakenorv_nologin fakenorv.c FAKE_LACK_LOGIN)
_sdk_fixture(fakeplay fakeplay.c)
_sdk_fixture(fakeplay_nopos fakeplay.c FAKE_LACK_PLAYPOS)
_sdk_fixture(fakeferrox fakeferrox.c)

set(_sdk_env SDK_FIXTURE_DIR=${_sdk_fixture_dir})
lumora_test(test_sdkinforeader LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sdkinforeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdktestutil.h LIBS lumora_logic TIMEOUT 60)
lumora_test(test_sdkmanager LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sdkmanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdktestutil.h LIBS lumora_logic TIMEOUT 60 ENV ${_sdk_env})
lumora_test(test_ddnslookup LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ddnslookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdktestutil.h LIBS lumora_logic TIMEOUT 60 ENV ${_sdk_env})
lumora_test(test_shippedsdkinfo LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shippedsdkinfo.cpp
  LIBS lumora_logic TIMEOUT 60)
add_dependencies(test_sdkmanager fakenorv fakenorv_nologin fakeplay fakeplay_nopos)
add_dependencies(test_ddnslookup fakeferrox)
add_dependencies(test_shippedsdkinfo sdkinfo)

# With the stand-ins in the tree: the shipped list must load them, and the look-up runs against
# the simulator (started as the platform tests start it).
if(TARGET norvsdk)
  target_compile_definitions(test_shippedsdkinfo PRIVATE LUMORA_HAVE_NORVSDK)
  add_dependencies(test_shippedsdkinfo norvsdk)
endif()
if(TARGET playsdk)
  target_compile_definitions(test_shippedsdkinfo PRIVATE LUMORA_HAVE_PLAYSDK)
  add_dependencies(test_shippedsdkinfo playsdk)
endif()
if(TARGET devsim AND TARGET ferrox)
  lumora_test(test_ddnssim LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ddnssim.cpp
    LIBS lumora_logic platform_simfixture TIMEOUT 60)
  target_include_directories(test_ddnssim PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
  add_dependencies(test_ddnssim devsim ferrox)
endif()

# The device login module against the simulator.
if(TARGET devsim AND TARGET ferrox AND TARGET norvsdk)
  lumora_test(test_logindevicemdl LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logindevicemdl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clocklooks.h ${CMAKE_CURRENT_LIST_DIR}/loginharness.h ${CMAKE_CURRENT_LIST_DIR}/fakemainwindowops.h
    ${CMAKE_CURRENT_LIST_DIR}/simdevices.cpp ${CMAKE_CURRENT_LIST_DIR}/simdevices.h
    LIBS lumora_logic platform_simfixture TIMEOUT 240 ENV NORVSDK_REPLY_MS=1500 NORVSDK_CONNECT_MS=1500)
  target_include_directories(test_logindevicemdl PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
  add_dependencies(test_logindevicemdl devsim ferrox norvsdk sdkinfo)
endif()
if(TARGET devsim AND TARGET norvsdk)
  lumora_test(test_logindevicecloud LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logindevicecloud.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clocklooks.h ${CMAKE_CURRENT_LIST_DIR}/loginharness.h ${CMAKE_CURRENT_LIST_DIR}/fakemainwindowops.h
    ${CMAKE_CURRENT_LIST_DIR}/simdevices.cpp ${CMAKE_CURRENT_LIST_DIR}/simdevices.h
    LIBS lumora_logic platform_simfixture TIMEOUT 180)
  target_include_directories(test_logindevicecloud PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
  add_dependencies(test_logindevicecloud devsim norvsdk sdkinfo)
endif()
if(TARGET devsim AND TARGET norvsdk)
  lumora_test(test_loginreliability LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_loginreliability.cpp
    ${CMAKE_CURRENT_LIST_DIR}/loginharness.h ${CMAKE_CURRENT_LIST_DIR}/fakemainwindowops.h
    ${CMAKE_CURRENT_LIST_DIR}/simdevices.cpp ${CMAKE_CURRENT_LIST_DIR}/simdevices.h
    LIBS lumora_logic platform_simfixture TIMEOUT 300 ENV NORVSDK_CONNECT_MS=1500)
  target_include_directories(test_loginreliability PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
  add_dependencies(test_loginreliability devsim norvsdk sdkinfo)
endif()
