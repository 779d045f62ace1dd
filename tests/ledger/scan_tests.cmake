# Scan side: price table, ledger file, transcript readers, scan pass and the worker.
tv_test(ledger_scan_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scan/APIPricingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerDataTest.cpp
  LIBS tv_ledger_scan tv_test_main
)
