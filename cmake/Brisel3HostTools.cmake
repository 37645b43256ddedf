# Host programs and files the Windows build runs or reads: widl, the Wine IDL headers, the
# stdole2.tlb of the target's bitness, the host C++ compiler for the build-time tools and the
# Wine loader of the tests. Each is found on this machine (Debian's places are only hints) or
# given as a cache variable. Works with the project's toolchain files or any other MinGW-w64
# toolchain (the tools are then named after the compiler's prefix).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(brisel3_default_triple x86_64-w64-mingw32)
    set(brisel3_wine_arch x86_64)
    set(brisel3_multiarch x86_64-linux-gnu)
    set(BRISEL3_WIDL_ARCH --win64)
    set(BRISEL3_PACKAGE_ARCH x64)
else()
    set(brisel3_default_triple i686-w64-mingw32)
    set(brisel3_wine_arch i386)
    set(brisel3_multiarch i386-linux-gnu)
    set(BRISEL3_WIDL_ARCH --win32)
    set(BRISEL3_PACKAGE_ARCH x86)
endif()
if(NOT BRISEL3_TRIPLE)
    get_filename_component(brisel3_cxx_name "${CMAKE_CXX_COMPILER}" NAME)
    if(brisel3_cxx_name MATCHES "^(.*-w64-mingw32)-")
        set(BRISEL3_TRIPLE ${CMAKE_MATCH_1})
    else()
        set(BRISEL3_TRIPLE ${brisel3_default_triple})
    endif()
endif()

find_program(BRISEL3_WIDL NAMES ${BRISEL3_TRIPLE}-widl widl DOC "widl of the target (IDL compiler)")
find_path(BRISEL3_WINE_IDL_DIR oaidl.idl
    HINTS /usr/include/wine/wine/windows /usr/include/wine/windows /usr/local/include/wine/windows
    NO_CMAKE_FIND_ROOT_PATH DOC "folder of the Wine IDL headers (oaidl.idl)")
find_path(BRISEL3_STDOLE_DIR stdole2.tlb
    HINTS /usr/lib/${brisel3_multiarch}/wine/${brisel3_wine_arch}-windows
          /usr/lib/wine/${brisel3_wine_arch}-windows /usr/local/lib/wine/${brisel3_wine_arch}-windows
    NO_CMAKE_FIND_ROOT_PATH DOC "folder of stdole2.tlb for this bitness")
set(BRISEL3_HOST_CXX c++ CACHE STRING "host C++20 compiler for the build-time tools")
foreach(var BRISEL3_WIDL BRISEL3_WINE_IDL_DIR BRISEL3_STDOLE_DIR)
    if(NOT ${var})
        message(FATAL_ERROR "${var} not found; install widl and the Wine development files, or set -D${var}=...")
    endif()
endforeach()

if(BRISEL3_BUILD_TESTS)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        find_program(BRISEL3_WINE_LOADER NAMES wine64 HINTS /usr/lib/wine DOC "Wine loader of this bitness")
    else()
        find_program(BRISEL3_WINE_LOADER NAMES wine DOC "Wine loader of this bitness")
    endif()
    if(NOT BRISEL3_WINE_LOADER)
        message(FATAL_ERROR "BRISEL3_WINE_LOADER not found; install Wine or set -DBRISEL3_WINE_LOADER=...")
    endif()
endif()

# brisel3_host_tool(VAR NAME SOURCES file... [DEPENDS file...] [INCLUDES dir...]): a program for
# the build machine, built into the current binary folder from its sources; VAR names its path.
function(brisel3_host_tool var name)
    cmake_parse_arguments(arg "" "" "SOURCES;DEPENDS;INCLUDES" ${ARGN})
    set(tool ${CMAKE_CURRENT_BINARY_DIR}/${name})
    list(TRANSFORM arg_INCLUDES PREPEND -I)
    add_custom_command(
        OUTPUT ${tool}
        COMMAND ${BRISEL3_HOST_CXX} -std=c++20 -O2 -Wall -Wextra ${arg_INCLUDES} -o ${tool} ${arg_SOURCES}
        DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
        COMMENT "Building the host tool ${name}")
    set(${var} ${tool} PARENT_SCOPE)
endfunction()
