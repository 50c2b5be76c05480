# What the main window calls on its pages, as interfaces the pages implement.
target_sources(lumora_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/playbackpagecalls.h
  ${CMAKE_CURRENT_LIST_DIR}/deviceconfigpagecalls.h
  ${CMAKE_CURRENT_LIST_DIR}/liveviewpagecalls.h
  ${CMAKE_CURRENT_LIST_DIR}/pageclosecalls.h
  ${CMAKE_CURRENT_LIST_DIR}/pageleavecalls.h
)
