# cmake -DOBJDUMP=<objdump> -DFILE=<exe or dll> -DCHECK=<static|system|imports|exports>
#       [-DNAMES=<name;...>] -P check_pe.cmake
#
# static:  the program imports no DLL of the MinGW runtime (libgcc, libstdc++, winpthread),
#          which it links statically.
# system:  it imports only DLLs of Windows itself: nothing of MinGW, qpdf, libjpeg, libdeflate
#          or zlib.
# imports: that, and it imports from Quorvix.dll exactly the one name Quorvix.
# exports: the library is Quorvix.dll and exports exactly the names NAMES (default: Quorvix), in
#          the name order of its export table.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${FILE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE dump ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed: ${errors}")
endif()
string(REPLACE "\r" "" dump "${dump}")
get_filename_component(name "${FILE}" NAME)

if(CHECK STREQUAL "static" OR CHECK STREQUAL "system" OR CHECK STREQUAL "imports")
    string(REGEX MATCHALL "DLL Name: [^\n]*" dlls "${dump}")
    list(TRANSFORM dlls REPLACE "^DLL Name: " "")
    foreach(dll IN LISTS dlls)
        if(dll MATCHES "^lib(gcc|stdc|winpthread)")
            message(FATAL_ERROR "${name} needs the MinGW runtime DLL ${dll}")
        endif()
    endforeach()
    message(STATUS "${name} imports from: ${dlls}")
endif()

if(CHECK STREQUAL "static")
elseif(CHECK STREQUAL "system")
    set(system_dlls advapi32.dll bcrypt.dll crypt32.dll gdi32.dll kernel32.dll msvcrt.dll
        ntdll.dll ole32.dll oleaut32.dll shell32.dll user32.dll ws2_32.dll)
    foreach(dll IN LISTS dlls)
        string(TOLOWER "${dll}" lower)
        if(NOT lower IN_LIST system_dlls)
            message(FATAL_ERROR "${name} needs ${dll}, which is not a DLL of Windows")
        endif()
    endforeach()
    message(STATUS "${name} needs only DLLs of Windows")
elseif(CHECK STREQUAL "imports")
    # The import directory lists each DLL, then its names, one per line, up to an empty line.
    if(NOT dump MATCHES "\tDLL Name: Quorvix\\.dll\n[^\n]*Member-Name[^\n]*\n(([^\n]+\n)*)")
        message(FATAL_ERROR "${name} imports nothing from Quorvix.dll; it imports from: ${dlls}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" members)
    if(NOT members MATCHES "^[0-9a-f]+\t +[0-9]+  Quorvix$")
        message(FATAL_ERROR "${name} does not import exactly Quorvix from Quorvix.dll:\n${members}")
    endif()
    message(STATUS "${name} imports Quorvix from Quorvix.dll")
elseif(CHECK STREQUAL "exports")
    if(NOT dump MATCHES "\nName[ \t]+[0-9a-f]+ Quorvix\\.dll\n")
        message(FATAL_ERROR "${name} does not call itself Quorvix.dll")
    endif()
    if(NOT dump MATCHES "\\[Ordinal/Name Pointer\\] Table\n(([^\n]+\n)*)")
        message(FATAL_ERROR "${name} exports no names")
    endif()
    string(REGEX MATCHALL "\\] [^\n]+" names "${CMAKE_MATCH_1}")
    string(REPLACE "] " "" names "${names}")
    if(NOT DEFINED NAMES)
        set(NAMES Quorvix)
    endif()
    if(NOT names STREQUAL NAMES)
        message(FATAL_ERROR "${name} does not export exactly ${NAMES}: ${names}")
    endif()
    message(STATUS "${name} exports exactly ${NAMES}")
else()
    message(FATAL_ERROR "CHECK must be static, system, imports or exports")
endif()
