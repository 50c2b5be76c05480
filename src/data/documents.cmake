# XML documents of the data folder other than data.xml.
target_sources(lumora_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xmldocfile.cpp ${CMAKE_CURRENT_LIST_DIR}/xmldocfile.h
  ${CMAKE_CURRENT_LIST_DIR}/alarmlinktypes.h
  ${CMAKE_CURRENT_LIST_DIR}/alarmeventconfig.cpp ${CMAKE_CURRENT_LIST_DIR}/alarmeventconfig.h
  ${CMAKE_CURRENT_LIST_DIR}/alarmlinkitem.cpp ${CMAKE_CURRENT_LIST_DIR}/alarmlinkitem.h
  ${CMAKE_CURRENT_LIST_DIR}/alarmlinkconfig.cpp ${CMAKE_CURRENT_LIST_DIR}/alarmlinkconfig.h
)
target_sources(lumora_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xmlchannel.h ${CMAKE_CURRENT_LIST_DIR}/xmlitemtask.h ${CMAKE_CURRENT_LIST_DIR}/listwalk.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlwindow.cpp ${CMAKE_CURRENT_LIST_DIR}/xmlwindow.h
  ${CMAKE_CURRENT_LIST_DIR}/xmltask.cpp ${CMAKE_CURRENT_LIST_DIR}/xmltask.h
  ${CMAKE_CURRENT_LIST_DIR}/monitorplan.cpp ${CMAKE_CURRENT_LIST_DIR}/monitorplan.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlproject.cpp ${CMAKE_CURRENT_LIST_DIR}/xmlproject.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlmonitorscheme.cpp ${CMAKE_CURRENT_LIST_DIR}/xmlmonitorscheme.h
)
target_sources(lumora_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xmlbackupchannel.h ${CMAKE_CURRENT_LIST_DIR}/xmlbackupdisk.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlbackupperiod.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlbackupweek.cpp ${CMAKE_CURRENT_LIST_DIR}/xmlbackupweek.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlbackupmanager.cpp ${CMAKE_CURRENT_LIST_DIR}/xmlbackupmanager.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlbackupperiodtimemanager.cpp ${CMAKE_CURRENT_LIST_DIR}/xmlbackupperiodtimemanager.h
  ${CMAKE_CURRENT_LIST_DIR}/backupdrivelist.cpp ${CMAKE_CURRENT_LIST_DIR}/backupdrivelist.h
)
target_sources(lumora_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/viewwndrecord.h ${CMAKE_CURRENT_LIST_DIR}/viewrecord.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlviewinfo.cpp ${CMAKE_CURRENT_LIST_DIR}/xmlviewinfo.h
)
target_sources(lumora_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/usernamelist.cpp ${CMAKE_CURRENT_LIST_DIR}/usernamelist.h
)
target_sources(lumora_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/accountdocument.cpp ${CMAKE_CURRENT_LIST_DIR}/accountdocument.h
  ${CMAKE_CURRENT_LIST_DIR}/xmlroleinfo.cpp ${CMAKE_CURRENT_LIST_DIR}/xmlroleinfo.h
  ${CMAKE_CURRENT_LIST_DIR}/xmluserinfo.cpp ${CMAKE_CURRENT_LIST_DIR}/xmluserinfo.h
  ${CMAKE_CURRENT_LIST_DIR}/userreferences.cpp ${CMAKE_CURRENT_LIST_DIR}/userreferences.h
)
# The store's ownership of the documents above.
target_sources(lumora_data PRIVATE ${CMAKE_CURRENT_LIST_DIR}/organizationdatadocuments.cpp)
