# Read by cpack before it installs (CPACK_PROJECT_CONFIG_FILE). Without SOURCE_DATE_EPOCH in
# the environment, the commit's time (0 outside a git checkout), as scripts/package.sh takes
# it: objcopy and strip write it into the DLL's header while installing, and
# cmake/Brisel3PackZip.cmake gives it to every file of the ZIP, so that cpack by hand and
# package.sh give the same bytes for a commit.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(COMMAND git -C "${CPACK_BRISEL3_SOURCE_DIR}" log -1 --format=%ct
                    RESULT_VARIABLE failed OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
        set(epoch 0)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: $ENV{SOURCE_DATE_EPOCH}")
endif()
