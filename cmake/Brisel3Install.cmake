# Install layout and ZIP of one bitness:
#   bin/      Brisel3.dll (stripped), Brisel3.dll.debug (its debug information, named by the
#             DLL's .gnu_debuglink), Brisel3.X.manifest (registration-free use)
#   include/  the C++ client header and GUID definitions widl generates from the IDL
#   lib/      PBrisel3.tlb, the type library (also embedded in the DLL)
#   examples/ the samples (with the client manifests of both architectures), docs/ the
#             documentation, README.md; nothing of the repository's housekeeping
# `cpack` in a Windows tree writes package/Brisel3-<version>-x86.zip or -x64.zip.
set(brisel3_gen ${PROJECT_BINARY_DIR}/src/idl)
if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    message(FATAL_ERROR "objcopy and strip of the MinGW toolchain not found; set CMAKE_OBJCOPY and CMAKE_STRIP")
endif()

install(FILES $<TARGET_FILE:Brisel3> ${PROJECT_BINARY_DIR}/bin/Brisel3.X.manifest DESTINATION bin)
# Debug information into its own file beside the DLL, then the DLL stripped and linked to it.
install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    message(STATUS \"Stripping: \${dir}/Brisel3.dll, debug information in Brisel3.dll.debug\")
    foreach(step \"${CMAKE_OBJCOPY};--only-keep-debug;Brisel3.dll;Brisel3.dll.debug\"
                 \"${CMAKE_STRIP};--strip-all;Brisel3.dll\"
                 \"${CMAKE_OBJCOPY};--add-gnu-debuglink=Brisel3.dll.debug;Brisel3.dll\")
        execute_process(COMMAND \${step} WORKING_DIRECTORY \${dir} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"\${step} failed\")
        endif()
    endforeach()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \${dir}/Brisel3.dll.debug)
")
install(FILES ${brisel3_gen}/PBrisel3.h ${brisel3_gen}/PBrisel3_i.c ${brisel3_gen}/ErrObject.h ${brisel3_gen}/ErrObject_i.c
        DESTINATION include)
install(FILES ${BRISEL3_TYPELIB} DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# Whatever the samples and documentation folders hold when installing, but not the
# repository's own housekeeping (.gitattributes and any other dot-file or dot-folder), the
# build's CMakeLists.txt, or templates (*.in), whose configured results ship instead.
set(brisel3_housekeeping REGEX "/\\.[^/]*$" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples
        PATTERN CMakeLists.txt EXCLUDE PATTERN "*.in" EXCLUDE ${brisel3_housekeeping})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs OPTIONAL ${brisel3_housekeeping})
# The client manifests of registration-free use, one per architecture (examples/CMakeLists.txt).
foreach(arch x86 amd64)
    install(FILES ${PROJECT_BINARY_DIR}/examples/redist/${arch}/Payroll.exe.manifest DESTINATION examples/redist/${arch})
endforeach()

# The ZIP of one bitness: CPack stages this install layout and hands it to
# cmake/Brisel3PackZip.cmake (the External generator), which signs the DLL when a certificate
# is given, checks the layout and packs it with the commit's file times in a fixed order. CPack's
# own ZIP generator cannot do that: it stores each file's access and change times and directory
# entries, so that two builds of a commit would give different bytes.
find_program(BRISEL3_ZIP zip)
if(NOT BRISEL3_ZIP)
    message(FATAL_ERROR "zip not found (scripts/install-deps.sh installs it); set BRISEL3_ZIP")
endif()
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/Brisel3PackZip.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/Brisel3CPackOptions.cmake)
set(CPACK_BRISEL3_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_BRISEL3_ARCH ${BRISEL3_PACKAGE_ARCH})
set(CPACK_BRISEL3_OBJDUMP ${CMAKE_OBJDUMP})
set(CPACK_BRISEL3_ZIP ${BRISEL3_ZIP})
set(CPACK_PACKAGE_NAME Brisel3)
set(CPACK_PACKAGE_VENDOR Brisel3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Brisel3-${PROJECT_VERSION}-${BRISEL3_PACKAGE_ARCH})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES OFF)
include(CPack)
