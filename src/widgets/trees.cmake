# Trees, drag payload, organisation device tree, search box, paging bar, tables (and their fit to
# the view) and list controls.
target_sources(lumora_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/treenodeinfo.h
  ${CMAKE_CURRENT_LIST_DIR}/mymimedata.cpp ${CMAKE_CURRENT_LIST_DIR}/mymimedata.h
  ${CMAKE_CURRENT_LIST_DIR}/treedrag.cpp ${CMAKE_CURRENT_LIST_DIR}/treedrag.h
  ${CMAKE_CURRENT_LIST_DIR}/devicetreewidget.cpp ${CMAKE_CURRENT_LIST_DIR}/devicetreewidget.h
  ${CMAKE_CURRENT_LIST_DIR}/treenametips.cpp ${CMAKE_CURRENT_LIST_DIR}/treenametips.h
  ${CMAKE_CURRENT_LIST_DIR}/devicetreeitem.cpp ${CMAKE_CURRENT_LIST_DIR}/devicetreeitem.h
  ${CMAKE_CURRENT_LIST_DIR}/usertreewidget.cpp ${CMAKE_CURRENT_LIST_DIR}/usertreewidget.h
  ${CMAKE_CURRENT_LIST_DIR}/organizationsignals.h
  ${CMAKE_CURRENT_LIST_DIR}/searchedit.cpp ${CMAKE_CURRENT_LIST_DIR}/searchedit.h
  ${CMAKE_CURRENT_LIST_DIR}/logindevicetree.cpp ${CMAKE_CURRENT_LIST_DIR}/logindevicetree.h
  ${CMAKE_CURRENT_LIST_DIR}/devicenodekeeper.cpp ${CMAKE_CURRENT_LIST_DIR}/devicenodekeeper.h
  ${CMAKE_CURRENT_LIST_DIR}/messageseam.h
  ${CMAKE_CURRENT_LIST_DIR}/pagemath.cpp ${CMAKE_CURRENT_LIST_DIR}/pagemath.h
  ${CMAKE_CURRENT_LIST_DIR}/turepagewidget.cpp ${CMAKE_CURRENT_LIST_DIR}/turepagewidget.h
  ${CMAKE_CURRENT_LIST_DIR}/porttable.cpp ${CMAKE_CURRENT_LIST_DIR}/porttable.h
  ${CMAKE_CURRENT_LIST_DIR}/tablepositions.cpp ${CMAKE_CURRENT_LIST_DIR}/tablepositions.h
  ${CMAKE_CURRENT_LIST_DIR}/tablefit.cpp ${CMAKE_CURRENT_LIST_DIR}/tablefit.h
  ${CMAKE_CURRENT_LIST_DIR}/rownumberdelegate.cpp ${CMAKE_CURRENT_LIST_DIR}/rownumberdelegate.h
  ${CMAKE_CURRENT_LIST_DIR}/checkboxheaderview.cpp ${CMAKE_CURRENT_LIST_DIR}/checkboxheaderview.h
  ${CMAKE_CURRENT_LIST_DIR}/rowboxbutton.cpp ${CMAKE_CURRENT_LIST_DIR}/rowboxbutton.h
  ${CMAKE_CURRENT_LIST_DIR}/iptablewidgetitem.cpp ${CMAKE_CURRENT_LIST_DIR}/iptablewidgetitem.h
  ${CMAKE_CURRENT_LIST_DIR}/mylistwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/mylistwidget.h
  ${CMAKE_CURRENT_LIST_DIR}/multicombobox.cpp ${CMAKE_CURRENT_LIST_DIR}/multicombobox.h
  ${CMAKE_CURRENT_LIST_DIR}/mydevicefiltermodel.cpp ${CMAKE_CURRENT_LIST_DIR}/mydevicefiltermodel.h
)
