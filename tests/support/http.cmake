# tv_test_http: the loopback HTTP/HTTPS server provider tests script their endpoints with,
# and tvtest::await (AwaitTask.h), which runs a coroutine to its end and rethrows its error.
add_library(tv_test_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.h
  ${CMAKE_CURRENT_LIST_DIR}/AwaitTask.h)
target_include_directories(tv_test_http PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tv_test_http PUBLIC Qt6::Core Qt6::Network QCoro6::Core)
tv_warnings(tv_test_http)
