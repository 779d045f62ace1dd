tv_test(ledger_app_tests
  SOURCES
    app/DayDetailTest.cpp
    app/LedgerPricingTest.cpp
    app/LedgerStoreTest.cpp
    app/LedgerSummaryTest.cpp
    app/TokenLevelsTest.cpp
  LIBS tv_ledger tv_test_main QCoro6::Core
)
# The store's end-to-end test runs the real worker.
add_dependencies(ledger_app_tests tallyvane)
