set(LEDGER_SCAN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/APIPricing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerStringSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerScanCommand.cpp
)
