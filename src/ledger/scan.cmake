set(LEDGER_SCAN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/APIPricing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerBytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerScanCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerScanFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerScanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerScanPass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerStringSet.cpp
)
# The worker finds the Claude Code profiles itself. The library is defined after this file
# is read, so the link is added once the folder's CMakeLists has run.
cmake_language(DEFER CALL target_link_libraries tv_ledger_scan PRIVATE tv_claude_profiles)
