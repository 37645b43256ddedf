# brisel3_idl_names(IDL OUTPUT): writes a C++ header with the names and GUIDs of the type
# library, its dual interface and its class as the IDL declares them, so that the registration
# table holds no second copy of them. Runs at configure time; a change of the IDL reconfigures.
function(brisel3_idl_names idl output)
    file(READ ${idl} text)
    get_filename_component(idl_name ${idl} NAME)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${idl})
    set(blank "[ \t\r\n]")
    foreach(kind library interface coclass)
        # The attribute block before the declaration: [ ... uuid(X) ... ] kind Name
        if(NOT text MATCHES "uuid\\(([0-9A-Fa-f-]+)\\)([^;{]*)\\]${blank}*${kind}${blank}+([A-Za-z0-9_]+)")
            message(FATAL_ERROR "${idl}: no ${kind} with a uuid")
        endif()
        string(TOUPPER "${CMAKE_MATCH_1}" uuid_${kind})
        set(attributes_${kind} "${CMAKE_MATCH_2}")
        set(name_${kind} "${CMAKE_MATCH_3}")
    endforeach()
    if(NOT attributes_library MATCHES "version\\(([0-9]+\\.[0-9]+)\\)")
        message(FATAL_ERROR "${idl}: the library has no version")
    endif()
    set(version ${CMAKE_MATCH_1})
    # The type-library registration names the library by its help string, or by its name.
    set(description ${name_library})
    if(attributes_library MATCHES "helpstring\\(\"([^\"]*)\"\\)")
        set(description "${CMAKE_MATCH_1}")
    endif()
    file(CONFIGURE OUTPUT ${output} NEWLINE_STYLE UNIX CONTENT [=[
#pragma once
// Generated from @idl_name@ at configure time.
namespace brisel3::com::idl {
inline constexpr wchar_t kLibraryName[] = L"@name_library@";
inline constexpr wchar_t kLibraryDescription[] = L"@description@";
inline constexpr wchar_t kLibraryId[] = L"{@uuid_library@}";
inline constexpr wchar_t kLibraryVersion[] = L"@version@";
inline constexpr wchar_t kInterfaceName[] = L"@name_interface@";
inline constexpr wchar_t kInterfaceId[] = L"{@uuid_interface@}";
inline constexpr wchar_t kClassName[] = L"@name_coclass@";
inline constexpr wchar_t kClassId[] = L"{@uuid_coclass@}";
}  // namespace brisel3::com::idl
]=] @ONLY)
endfunction()
