# The app at scale: the notes panel over large documents, the catalog's refresh over long
# histories, the idle app over a 1 GiB home, and a ledger pass while an agent works.
# Not run by ctest: build the target and run it (see bench/app_scale/README.md).
add_executable(app_scale
  ${CMAKE_CURRENT_LIST_DIR}/app_scale/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_scale/PanelRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_scale/CatalogRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ledger_scan/Corpus.cpp
)
target_include_directories(app_scale PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ledger_scan)
target_link_libraries(app_scale PRIVATE tv_workspace tv_project_catalog tv_claude_profiles tv_platform_testing)
target_compile_definitions(app_scale PRIVATE TV_TALLYVANE_EXE="$<TARGET_FILE:tallyvane>")
tv_warnings(app_scale)
add_dependencies(app_scale tallyvane)
