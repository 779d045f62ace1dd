# Shared build conventions for every Tallyvane target.

# tv_library(NAME SOURCES ... [WORKER ...] [LIBS ...] [PUBLIC_LIBS ...])
# One static library per folder of src/, warnings on. PUBLIC_LIBS are the libraries its headers
# include (their include roots reach whoever links it); LIBS, linked PRIVATE, those only its
# sources include; a library it includes nothing of is not linked. WORKER names the sources
# (among SOURCES) that the headless ledger worker links: they are compiled apart from the others
# (see tv_unity).
# Its public include root holds only its own headers (links to the files under its folder, less
# the folders of other libraries nested in it), so "folder/Header.h" of a library that is not
# linked does not compile.
# No precompiled headers: measured here, loading a Qt header PCH into every compile was three
# times slower than parsing the headers (ccache does the caching instead).
function(tv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;WORKER;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  tv_unity(${name} "${ARG_SOURCES}" "${ARG_WORKER}")
  target_include_directories(${name} PUBLIC ${CMAKE_BINARY_DIR}/include/${name})
  tv_header_root(${name})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
  tv_warnings(${name})
  # A name that hides another (a parameter, a member, an outer local) is read as the wrong one.
  target_compile_options(${name} PRIVATE -Wshadow)
endfunction()

# tv_unity(NAME SOURCES WORKER): compiles a library's sources in groups of TALLYVANE_UNITY_BATCH as
# one translation unit each, which parses Qt's headers once a group instead of once a file.
# A file that includes Xlib's headers (or our header that does) is compiled alone: their macros
# (None, Cursor, Bool, Status) break any Qt header that follows them in the same unit.
# The worker's sources are grouped only with each other: the linker takes a whole object from a
# static library, so one worker source grouped with, say, the X11 factory would pull the app's
# libraries (Qt Gui, Widgets, X11, D-Bus) into every run of the worker.
function(tv_unity name sources worker)
  if(NOT TALLYVANE_UNITY_BATCH)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC exempts only the main file from this warning, and a unity source includes the others:
  # a helper type in an anonymous namespace is the usual form, not a fault.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  set(count_app 0)
  set(count_worker 0)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS ${path} xlib REGEX "^#include [<\"](X11/|.*X11ErrorTrap.h)")
    if(xlib)
      continue() # no group: compiled alone
    endif()
    if(source IN_LIST worker)
      set(kind worker)
    else()
      set(kind app)
    endif()
    math(EXPR batch "${count_${kind}} / ${TALLYVANE_UNITY_BATCH}")
    math(EXPR count_${kind} "${count_${kind}} + 1")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${kind}_${batch})
  endforeach()
  foreach(source IN LISTS worker)
    if(NOT source IN_LIST sources)
      message(FATAL_ERROR "${name}: WORKER source ${source} is not among its SOURCES")
    endif()
  endforeach()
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

# tv_test(NAME SOURCES ... LIBS ... [X11] [LOCK NAME])
# A group of GoogleTest sources; every test case becomes its own ctest entry.
# The groups of one test folder link into one executable, test_<folder> (test_ledgerviews for
# tests/ledgerviews), and compile together as one object library, <executable>_objects, in
# unity sources of TALLYVANE_TEST_UNITY_BATCH files: a group of one or two files does not pay
# for parsing gtest and Qt's headers in a unit of its own. NAME is the group's interface: its
# LIBS reach the executable's sources, and target_compile_definitions(NAME INTERFACE ...) and
# add_dependencies(NAME ...) still apply. So a helper in an anonymous namespace must not share its
# name with one in another test file of the same executable, and a class at namespace scope not
# with one in another file of the folder (the linker would keep one of the two).
# X11 groups go to a folder's second executable, test_<folder>_x11, whose tests each take one of
# the displays scripts/test starts, and carry the label x11. A LOCK on other groups gives them an
# executable of that lock's own (test_<folder>_<lock>).
# Widgets run offscreen; HOME and XDG folders are set per test by the tests themselves.
function(tv_test name)
  cmake_parse_arguments(ARG "X11" "LOCK" "SOURCES;LIBS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" exe "test_${folder}")
  if(ARG_X11)
    string(APPEND exe "_x11")
  elseif(ARG_LOCK)
    string(MAKE_C_IDENTIFIER "${ARG_LOCK}" lock)
    string(APPEND exe "_${lock}")
  endif()
  if(NOT TARGET ${exe})
    tv_test_executable(${exe} "${ARG_X11}" "${ARG_LOCK}")
  endif()
  set(objects ${exe}_objects)
  target_sources(${objects} PRIVATE ${ARG_SOURCES})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  target_link_libraries(${objects} PUBLIC ${name})
  # moc runs only for the executables whose sources declare a QObject.
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(STRINGS ${path} qobject REGEX "Q_OBJECT")
    if(qobject)
      set_target_properties(${objects} PROPERTIES AUTOMOC ON)
    endif()
  endforeach()
endfunction()

# tv_test_executable(NAME X11 LOCK): one folder's test executable and its ctest entries.
function(tv_test_executable exe x11 lock)
  set(objects ${exe}_objects)
  add_library(${objects} OBJECT)
  target_link_libraries(${objects} PUBLIC GTest::gtest GTest::gmock Qt6::Test tv_platform_testing)
  target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Every test source prints Qt's strings, lists and geometry readably when a comparison fails.
  target_compile_options(${objects} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/Printers.h")
  target_compile_definitions(${objects} PRIVATE
    TV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TV_TALLYVANE_EXE="$<TARGET_FILE:tallyvane>")
  set_target_properties(${objects} PROPERTIES AUTOMOC OFF)
  tv_warnings(${objects})
  if(TALLYVANE_TEST_UNITY_BATCH)
    set_target_properties(${objects} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TALLYVANE_TEST_UNITY_BATCH})
    # GCC exempts only the main file from this warning, and a unity source includes the test
    # files: a fixture in an anonymous namespace is the usual form, not a fault.
    target_compile_options(${objects} PRIVATE -Wno-subobject-linkage)
  endif()
  add_executable(${exe})
  set_target_properties(${exe} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${exe} PRIVATE ${objects})
  tv_warnings(${exe})
  # gtest_discover_tests flattens PROPERTIES into one list, so every value here is a single
  # item: a value holding a ";" would split in two and shift every property after it (the
  # lock and the label were lost that way).
  if(x11)
    set(properties ENVIRONMENT "TV_NEEDS_X11=1")
  else()
    set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND properties ENVIRONMENT_MODIFICATION "QT_LOGGING_RULES=set:*.debug=false")
  # An X11 test has a display to itself (scripts/test starts several and lists them to ctest
  # as "displays"): a window raised, activated or moved by one test could switch the desktop
  # or take the focus another is checking.
  if(x11)
    list(APPEND properties LABELS x11 RESOURCE_GROUPS displays:1)
  elseif(lock)
    list(APPEND properties RESOURCE_LOCK ${lock})
  endif()
  # A case is listed under the name its suite gives it (every parameterised suite has a name
  # generator): CMake's "pretty values" put a parameter's printed bytes, heap addresses among
  # them, into the test's name, which then changed from build to build.
  gtest_discover_tests(${exe}
    NO_PRETTY_VALUES
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()
