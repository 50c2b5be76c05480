# Configuration and PTZ module, voice talk module and talk session.
target_sources(lumora_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/configurerecords.h
  ${CMAKE_CURRENT_LIST_DIR}/configuremdl.cpp ${CMAKE_CURRENT_LIST_DIR}/configuremdl.h
  ${CMAKE_CURRENT_LIST_DIR}/deviceref.h
  ${CMAKE_CURRENT_LIST_DIR}/remotecfghost.h
)
target_sources(lumora_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/devtalkmdl.cpp ${CMAKE_CURRENT_LIST_DIR}/devtalkmdl.h
  ${CMAKE_CURRENT_LIST_DIR}/talksession.cpp ${CMAKE_CURRENT_LIST_DIR}/talksession.h
  ${CMAKE_CURRENT_LIST_DIR}/talkaudioservice.h
  ${CMAKE_CURRENT_LIST_DIR}/g711encoder.cpp ${CMAKE_CURRENT_LIST_DIR}/g711encoder.h
)
