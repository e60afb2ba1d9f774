# cmake -DPACKAGE=<Tarn_Quorvix-<version>-win32.zip> -P check_package.cmake
#
# The Windows release holds, in one top folder named as the file is: Tarn_Quorvix.exe, the
# command line quorvix.exe, Quorvix.dll, README.txt (for Windows users), the kit for C callers
# (include/, lib/, examples/), the project's licence and the licences of what the binaries carry
# inside; and nothing else.
cmake_minimum_required(VERSION 3.25)
get_filename_component(top "${PACKAGE}" NAME_WLE)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${PACKAGE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot read ${PACKAGE}: ${errors}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$|^$")
set(expected Tarn_Quorvix.exe quorvix.exe Quorvix.dll README.txt
    include/quorvix.h lib/libQuorvix.dll.a lib/Quorvix.lib lib/Quorvix.def
    examples/call_quorvix.c
    licences/Tarn_Quorvix/LICENSE.txt
    licences/qpdf/LICENSE.txt licences/qpdf/NOTICE.md licences/qpdf/debian-copyright
    licences/libjpeg-turbo/LICENSE.md licences/libjpeg-turbo/README.ijg
    licences/libjpeg-turbo/debian-copyright
    licences/libdeflate/COPYING licences/libdeflate/debian-copyright
    licences/zlib/debian-copyright licences/mingw-w64/debian-copyright
    licences/gcc/debian-copyright)
list(TRANSFORM expected PREPEND "${top}/")
set(missing ${expected})
list(REMOVE_ITEM missing ${entries})
set(unexpected ${entries})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
    message(FATAL_ERROR "${PACKAGE} lacks: ${missing}\nholds besides: ${unexpected}\n"
        "it holds:\n${listing}")
endif()

# The project's licence in Windows line ends, every line of it.
get_filename_component(scratch "${PACKAGE}" DIRECTORY)
set(scratch "${scratch}/check-package")
file(REMOVE_RECURSE "${scratch}")
file(ARCHIVE_EXTRACT INPUT "${PACKAGE}" DESTINATION "${scratch}"
    PATTERNS "${top}/licences/Tarn_Quorvix/LICENSE.txt")
set(licence_file "${scratch}/${top}/licences/Tarn_Quorvix/LICENSE.txt")
file(READ "${licence_file}" licence)
# In bytes, one pair of hex digits and a space each: file(READ) as text drops the CRs.
file(READ "${licence_file}" bytes HEX)
file(REMOVE_RECURSE "${scratch}")
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
string(REPLACE "0d 0a " "" bare "${bytes}")
if(NOT licence MATCHES "Apache License\n *Version 2.0" OR bare MATCHES "(^| )0[ad] ")
    message(FATAL_ERROR "licences/Tarn_Quorvix/LICENSE.txt is not the Apache License 2.0 in "
        "Windows line ends")
endif()
list(LENGTH entries count)
message(STATUS "${PACKAGE}: ${count} files, as expected")
