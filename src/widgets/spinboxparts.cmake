# Where a spin box's style puts its step buttons.
target_sources(lumora_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/spinboxparts.cpp ${CMAKE_CURRENT_LIST_DIR}/spinboxparts.h
)
