# Writes SOURCE_DATE_EPOCH of the build's environment (empty when unset) to OUT, touching the
# file only when the value changed, so that what embeds the time is rebuilt exactly then.
set(value "$ENV{SOURCE_DATE_EPOCH}")
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
    if(old STREQUAL value)
        return()
    endif()
endif()
file(WRITE "${OUT}" "${value}")
