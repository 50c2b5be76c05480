# What runs on devices that their logout, restart or delete ends, named for the question.
target_sources(lumora_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/devicework.h
  ${CMAKE_CURRENT_LIST_DIR}/devicework.cpp
)
