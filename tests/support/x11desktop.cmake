# tv_test_x11_desktop: xdotool helpers for the desktops of the private display, and a bare
# X server without a window manager.
add_library(tv_test_x11_desktop STATIC ${CMAKE_CURRENT_LIST_DIR}/X11Desktop.cpp)
target_include_directories(tv_test_x11_desktop PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tv_test_x11_desktop PUBLIC Qt6::Core Qt6::Test)
tv_warnings(tv_test_x11_desktop)
