cmake_minimum_required(VERSION 3.25)
# The Windows build of the product, checked from here in two steps. Run by CTest:
#   cmake -DSOURCE_DIR=... [-DRC_FILE=... -DGENERATED_DIR=...] -P compile_windows_sources.cmake
# 1. Every product source compiled on Windows (all of src/ but what CMake adds only off Windows) uses
#    POSIX-only headers and calls only inside a POSIX-only preprocessor branch (windows_source_rules.cmake).
# 2. Every Qt-free Windows-only file (*_win.cpp; files that need Qt are named *_win_qt.cpp) and the
#    executable's resource script compile with the MinGW-w64 cross compiler. Without RC_FILE only step 1
#    runs; without the cross compiler step 2 skips, except under CI, where the compiler must be there.
include(${CMAKE_CURRENT_LIST_DIR}/windows_source_rules.cmake)
check_windows_sources(${SOURCE_DIR} findings)
if(findings)
    foreach(finding IN LISTS findings)
        message("POSIX-only outside a POSIX branch: ${finding}")
    endforeach()
    message(FATAL_ERROR "POSIX-only code in sources compiled on Windows")
endif()
if(NOT RC_FILE)
    return()
endif()

find_program(CROSS_CXX x86_64-w64-mingw32-g++)
find_program(CROSS_RC x86_64-w64-mingw32-windres)
if(NOT CROSS_CXX OR NOT CROSS_RC)
    if(DEFINED ENV{CI})
        message(FATAL_ERROR "x86_64-w64-mingw32-g++ or -windres missing (Debian package g++-mingw-w64-x86-64)")
    endif()
    message("SKIP: the MinGW-w64 cross compiler is not installed")
    return()
endif()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*_win.cpp)
list(SORT sources)
set(failed "")
set(compiled 0)
foreach(source ${sources})
    get_filename_component(dir ${SOURCE_DIR}/${source} DIRECTORY)
    execute_process(
        COMMAND ${CROSS_CXX} -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only
            -I${dir} -I${GENERATED_DIR} ${SOURCE_DIR}/${source}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0)
        message("ok ${source}")
        math(EXPR compiled "${compiled} + 1")
    else()
        message("FAILED ${source}\n${out}")
        list(APPEND failed ${source})
    endif()
endforeach()

get_filename_component(rc_dir ${RC_FILE} DIRECTORY)
execute_process(
    COMMAND ${CROSS_RC} -I${rc_dir} -O coff -o ${CMAKE_CURRENT_BINARY_DIR}/windows_check.res ${RC_FILE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
    message("ok ${RC_FILE}")
else()
    message("FAILED ${RC_FILE}\n${out}")
    list(APPEND failed ${RC_FILE})
endif()

if(compiled EQUAL 0)
    message(FATAL_ERROR "no Windows source found under ${SOURCE_DIR}/src")
endif()
if(failed)
    message(FATAL_ERROR "did not compile: ${failed}")
endif()
