# Scan side: price table, ledger file, transcript readers, scan pass and the worker.
tv_test(ledger_scan_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scan/APIPricingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerDataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerDataFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerHeadDecodingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerLineReaderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerListingStampTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerScannerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerTranscriptReaderTest.cpp
  LIBS tv_ledger_scan simdjson::simdjson tv_test_main
)

# Black-box: the built executable run as the worker over fixture home folders.
tv_test(ledger_worker_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scan/WorkerHome.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerWorkerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerWorkerMendsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerWorkerChangesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerWorkerRepliesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/LedgerWorkerCodexTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scan/WorkerLinkTest.cpp
  LIBS tv_test_main
)
target_compile_definitions(ledger_worker_tests INTERFACE TV_LEDGER_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/scan/fixtures")
add_dependencies(ledger_worker_tests tallyvane)
