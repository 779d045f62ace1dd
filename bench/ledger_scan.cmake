# The ledger worker on a generated corpus of about 1 GiB in 3,000 transcripts.
# Not run by ctest: build the target and run it (see bench/ledger_scan/README.md).
add_executable(ledger_scan_bench
  ${CMAKE_CURRENT_LIST_DIR}/ledger_scan/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ledger_scan/Corpus.cpp
)
target_link_libraries(ledger_scan_bench PRIVATE tv_ledger_scan tv_claude_profiles)
target_compile_definitions(ledger_scan_bench PRIVATE TV_TALLYVANE_EXE="$<TARGET_FILE:tallyvane>")
tv_warnings(ledger_scan_bench)
add_dependencies(ledger_scan_bench tallyvane)
