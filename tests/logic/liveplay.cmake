# Live-view and playback modules against the simulator, the player stand-in and video windows.
if(TARGET devsim AND TARGET norvsdk AND TARGET playsdk)
  foreach(t test_realplaymdl test_playbackmdl)
    lumora_test(${t} LABEL logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp ${CMAKE_CURRENT_LIST_DIR}/liveplayenv.h
      ${CMAKE_CURRENT_LIST_DIR}/logicsimenv.h LIBS lumora_media lumora_logic logic_simprocess lumora_mediacommon PkgConfig::FFMPEG TIMEOUT 300)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform_media)
    add_dependencies(${t} devsim norvsdk sdkinfo playsdk)
  endforeach()
endif()
