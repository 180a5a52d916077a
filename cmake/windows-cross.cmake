# Windows builds: target version, the Win32 API in its UTF-16 form, and for the MinGW
# cross-build asio, GoogleTest and Wine from the build machine.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
# Icons and version information of the programs (resources_win.rc.in beside each program).
enable_language(RC)

# qvr_add_windows_resources(<target> <icon> [INCLUDE <resource script> DEPENDS <files>...]):
# the program's icon and VERSIONINFO, and the resources of its tray layer (dialogs, more
# icons). They go into one script: the resource compiler numbers the pictures of icons per
# script, and two scripts in one program would number them alike.
function(qvr_add_windows_resources target icon)
  cmake_parse_arguments(R "" "INCLUDE" "DEPENDS" ${ARGN})
  set(QVR_RC_ICON ${icon})
  set(QVR_RC_INCLUDE "")
  if(R_INCLUDE)
    set(QVR_RC_INCLUDE "#include \"${R_INCLUDE}\"")
  endif()
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources_win.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
  # The resource compiler does not see what the script reads.
  set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS "${icon};${R_INCLUDE};${R_DEPENDS}")
endfunction()

# qvr_win32_gui_program(<target>): a program of the GUI subsystem, so that started from
# Explorer or the Startup folder it opens no console window. Its entry stays main(); started
# from a console it writes there (win32_common/parent_console.h).
function(qvr_win32_gui_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  if(MSVC)
    target_link_options(${target} PRIVATE /ENTRY:mainCRTStartup)
  endif()
endfunction()

# The MinGW programs carry no symbols in their release builds: each tray program stays one
# .exe well under 2 MB (docs/benchmarks.md). Crash reports hold raw addresses either way.
if(MINGW)
  add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)
endif()

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string code at -O2
# (GCC bug 105329); they would stop the -Werror build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

# asio standalone is plain C++ and works with MinGW, but /usr/include as a whole must not be
# seen by the cross compiler (glibc's headers); a folder with links to asio alone is.
set(_asio_dir ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${_asio_dir})
foreach(_entry asio asio.hpp)
  if(NOT EXISTS /usr/include/${_entry})
    message(FATAL_ERROR "/usr/include/${_entry} is missing: apt-get install libasio-dev")
  endif()
  file(CREATE_LINK /usr/include/${_entry} ${_asio_dir}/${_entry} SYMBOLIC)
endforeach()
include_directories(SYSTEM ${_asio_dir})

# Debian ships GoogleTest as sources (libgtest-dev); they are built here with the cross
# compiler. Nothing is downloaded.
if(QVR_BUILD_TESTS)
  set(QVR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(NOT EXISTS ${QVR_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "${QVR_GOOGLETEST_SOURCE} is missing: apt-get install googletest")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QVR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)  # GoogleTest 1.11 and later define them themselves
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()

  # The tests run under Wine, in a prefix of their own inside the build folder, without a
  # display. Test lists are taken when the tests run, so building needs no Wine.
  find_program(QVR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QVR_WINE)
    message(FATAL_ERROR "Wine is missing: apt-get install wine64 wine")
  endif()
  set(QVR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
