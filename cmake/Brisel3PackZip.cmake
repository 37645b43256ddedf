# CPack's package script (External generator, cmake/Brisel3Install.cmake): packs the install
# layout CPack staged into <CPACK_PACKAGE_FILE_NAME>.zip, the same bytes from every build of a
# commit. Steps, in order:
#   sign the DLL (scripts/sign.sh), when the environment gives a key (BRISEL3_SIGN_PKCS12, or
#   the token's BRISEL3_SIGN_PKCS11_MODULE, BRISEL3_SIGN_PKCS11_KEY and BRISEL3_SIGN_CERT)
#   check the layout (tests/package/check_package.sh)
#   give every file the time SOURCE_DATE_EPOCH (cmake/Brisel3CPackOptions.cmake sets it when
#   the environment has none)
#   zip -X -D: the files in byte order, no directory entries and no extra fields
# Given by the CPack configuration: CPACK_BRISEL3_SOURCE_DIR, CPACK_BRISEL3_ARCH (x86, x64),
# CPACK_BRISEL3_OBJDUMP and CPACK_BRISEL3_ZIP.
set(name "${CPACK_PACKAGE_FILE_NAME}")
set(source "${CPACK_BRISEL3_SOURCE_DIR}")
# The layout goes into the ZIP below a folder of the package's name.
set(top "${CPACK_TOPLEVEL_DIRECTORY}/zip")
set(tree "${top}/${name}")
set(zip "${CPACK_TOPLEVEL_DIRECTORY}/${name}.zip")

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
        message(FATAL_ERROR "${what} failed:\n${out}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

# A number of seconds: Brisel3CPackOptions.cmake has checked it.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
file(REMOVE_RECURSE "${top}" "${zip}")
file(MAKE_DIRECTORY "${top}")
file(RENAME "${CPACK_TEMPORARY_DIRECTORY}" "${tree}")

if(NOT "$ENV{BRISEL3_SIGN_PKCS12}$ENV{BRISEL3_SIGN_PKCS11_MODULE}$ENV{BRISEL3_SIGN_PKCS11_KEY}$ENV{BRISEL3_SIGN_CERT}"
       STREQUAL "")
    # sign.sh takes the key and its password or PIN from the environment, checks them (one line
    # for a partial or double setting) and hands the secret to osslsigncode through a pipe.
    message(STATUS "Signing ${name}/bin/Brisel3.dll")
    run("Signing" bash "${source}/scripts/sign.sh" "${tree}/bin/Brisel3.dll")
endif()

message(STATUS "Checking ${name}")
run("The check of ${name}" bash "${source}/tests/package/check_package.sh" "${tree}" "${CPACK_BRISEL3_ARCH}"
    "${CPACK_BRISEL3_OBJDUMP}" "${source}")
string(REGEX REPLACE "\n$" "" out "${out}")
string(REGEX REPLACE ".*\n" "" out "${out}")
message(STATUS "${out}")

run("Setting the file times" find "${tree}" -exec touch -h -d "@${epoch}" {} +)
# zip -X: no extra fields (their access and change times would differ from build to build);
# -D: no directory entries. TZ=UTC: the DOS times in the ZIP are the same on every machine.
execute_process(COMMAND find "${name}" -type f
                COMMAND env LC_ALL=C sort
                COMMAND env TZ=UTC "${CPACK_BRISEL3_ZIP}" -q -X -D "${zip}" -@
                WORKING_DIRECTORY "${top}" RESULTS_VARIABLE results ERROR_VARIABLE out)
if(NOT results MATCHES "^0;0;0$")
    message(FATAL_ERROR "Packing ${zip} failed (${results}):\n${out}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${zip}")
