# Shared build conventions for every Tallyvane target.

# tv_library(NAME SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# One static library per folder of src/, warnings on.
# Its public include root holds only its own headers (links to the files under its folder, less
# the folders of other libraries nested in it), so "folder/Header.h" of a library that is not
# linked does not compile.
# No precompiled headers: measured here, loading a Qt header PCH into every compile was three
# times slower than parsing the headers (ccache does the caching instead).
function(tv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_BINARY_DIR}/include/${name})
  tv_header_root(${name})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
  tv_warnings(${name})
endfunction()

# tv_header_root(NAME): links every header of the library's folder into its include root.
function(tv_header_root name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(listed GLOBAL PROPERTY TV_LIBRARY_FOLDERS)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS headers)
    set(own TRUE)
    foreach(other IN LISTS listed)
      string(FIND "${other}" "${folder}/" at)
      if(at EQUAL 0)
        string(LENGTH "${folder}/" skip)
        string(SUBSTRING "${other}" ${skip} -1 nested)
        string(FIND "${header}" "${nested}/" inside)
        if(inside EQUAL 0)
          set(own FALSE)
        endif()
      endif()
    endforeach()
    if(own)
      get_filename_component(dir ${root}/${folder}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endif()
  endforeach()
endfunction()

function(tv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(TALLYVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
endfunction()

# tv_test(NAME SOURCES ... LIBS ...)
# A GoogleTest executable; every test case becomes its own ctest entry.
# LOCK NAME: tests of every executable holding the same lock never run at the same time.
# X11 tests all hold one lock of the shared display, whatever LOCK says, and carry the label x11.
# Widgets run offscreen; HOME and XDG folders are set per test by the tests themselves.
function(tv_test name)
  cmake_parse_arguments(ARG "X11" "LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Test)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TV_TALLYVANE_EXE="$<TARGET_FILE:tallyvane>")
  tv_warnings(${name})
  # gtest_discover_tests flattens PROPERTIES into one list, so every value here is a single
  # item: a value holding a ";" would split in two and shift every property after it (the
  # lock and the label were lost that way).
  if(ARG_X11)
    set(properties ENVIRONMENT "TV_NEEDS_X11=1")
  else()
    set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND properties ENVIRONMENT_MODIFICATION "QT_LOGGING_RULES=set:*.debug=false")
  # Tests on the shared X display never overlap: a window raised, activated or moved by one
  # can switch the desktop or take the focus another is checking.
  if(ARG_X11)
    list(APPEND properties LABELS x11 RESOURCE_LOCK x11-display)
  elseif(ARG_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()
