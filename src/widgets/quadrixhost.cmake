# What the program hands the video-window grid: its drawing widgets, skin folder and drag
# payload. A library of its own, so the shared controls need neither the grid nor the media path.
add_library(lumora_quadrixhost STATIC
  ${CMAKE_CURRENT_LIST_DIR}/quadrixhost.cpp ${CMAKE_CURRENT_LIST_DIR}/quadrixhost.h
)
target_include_directories(lumora_quadrixhost PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lumora_quadrixhost PUBLIC lumora_widgets lumora_media lumora_quadrix Qt6::Widgets)
