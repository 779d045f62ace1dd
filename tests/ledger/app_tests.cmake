tv_test(ledger_app_tests
  SOURCES
    app/DayDetailTest.cpp
    app/LedgerPricingTest.cpp
    app/LedgerSummaryTest.cpp
    app/TokenLevelsTest.cpp
  LIBS tv_ledger tv_test_main
)
