# Rows of forms at one even pitch, with room kept for each field's message.
target_sources(lumora_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/formrows.cpp ${CMAKE_CURRENT_LIST_DIR}/formrows.h)
