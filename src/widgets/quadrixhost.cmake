# What the program hands the video-window grid: its drawing widgets, skin folder and drag payload.
target_sources(lumora_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/quadrixhost.cpp ${CMAKE_CURRENT_LIST_DIR}/quadrixhost.h
)
target_link_libraries(lumora_widgets PUBLIC lumora_media lumora_quadrix)
