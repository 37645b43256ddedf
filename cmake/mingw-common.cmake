# The -posix MinGW-w64 compilers of BRISEL3_TRIPLE, found on PATH; the target's libraries and
# headers are looked up in the sysroot beside them (<prefix>/<triple>).
set(CMAKE_C_COMPILER   ${BRISEL3_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRISEL3_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${BRISEL3_TRIPLE}-windres)
find_program(brisel3_cxx_path ${CMAKE_CXX_COMPILER} NO_CACHE)
if(brisel3_cxx_path)
    get_filename_component(brisel3_prefix "${brisel3_cxx_path}" DIRECTORY)
    get_filename_component(brisel3_prefix "${brisel3_prefix}/.." ABSOLUTE)
    set(CMAKE_FIND_ROOT_PATH ${brisel3_prefix}/${BRISEL3_TRIPLE})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
