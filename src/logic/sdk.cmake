# SDK manager, device and player SDK bindings, dynamic-DNS look-up.
target_sources(lumora_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sdklibrary.cpp ${CMAKE_CURRENT_LIST_DIR}/sdklibrary.h
  ${CMAKE_CURRENT_LIST_DIR}/sdkinforeader.cpp ${CMAKE_CURRENT_LIST_DIR}/sdkinforeader.h
  ${CMAKE_CURRENT_LIST_DIR}/sdkmanager.cpp ${CMAKE_CURRENT_LIST_DIR}/sdkmanager.h
  ${CMAKE_CURRENT_LIST_DIR}/netsdk.cpp ${CMAKE_CURRENT_LIST_DIR}/netsdk.h
  ${CMAKE_CURRENT_LIST_DIR}/playsdkbinding.cpp ${CMAKE_CURRENT_LIST_DIR}/playsdkbinding.h
  ${CMAKE_CURRENT_LIST_DIR}/ddnssettings.cpp ${CMAKE_CURRENT_LIST_DIR}/ddnssettings.h
)
target_link_libraries(lumora_logic PUBLIC lumora_data Qt6::Core Qt6::Network PkgConfig::TINYXML2 ${CMAKE_DL_LIBS})
