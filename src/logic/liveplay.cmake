# Live-view module and sessions, playback and download module and sessions.
target_sources(lumora_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/decodeservice.h
  ${CMAKE_CURRENT_LIST_DIR}/streammessagehub.cpp ${CMAKE_CURRENT_LIST_DIR}/streammessagehub.h
  ${CMAKE_CURRENT_LIST_DIR}/ticker.cpp ${CMAKE_CURRENT_LIST_DIR}/ticker.h
  ${CMAKE_CURRENT_LIST_DIR}/livefilenames.cpp ${CMAKE_CURRENT_LIST_DIR}/livefilenames.h
  ${CMAKE_CURRENT_LIST_DIR}/realplaysession.cpp ${CMAKE_CURRENT_LIST_DIR}/realplaysession.h
  ${CMAKE_CURRENT_LIST_DIR}/realplaymdl.cpp ${CMAKE_CURRENT_LIST_DIR}/realplaymdl.h
  ${CMAKE_CURRENT_LIST_DIR}/playbacksession.cpp ${CMAKE_CURRENT_LIST_DIR}/playbacksession.h
  ${CMAKE_CURRENT_LIST_DIR}/playbackmdl.cpp ${CMAKE_CURRENT_LIST_DIR}/playbackmdl.h
)
