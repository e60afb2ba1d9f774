# cmake -DPACKAGE=<Tarn_Quorvix-<version>-win32.zip> -P check_package.cmake
#
# The Windows release holds Tarn_Quorvix.exe, Quorvix.dll, README.txt (for Windows users) and
# the licences of what the DLL carries inside, in one top folder named as the file is.
cmake_minimum_required(VERSION 3.25)
get_filename_component(top "${PACKAGE}" NAME_WLE)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${PACKAGE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot read ${PACKAGE}: ${errors}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
foreach(file Tarn_Quorvix.exe Quorvix.dll README.txt licences/qpdf/LICENSE.txt licences/qpdf/NOTICE.md
        licences/libjpeg-turbo/LICENSE.md licences/libjpeg-turbo/README.ijg
        licences/zlib/debian-copyright licences/mingw-w64/debian-copyright)
    if(NOT "${top}/${file}" IN_LIST entries)
        message(FATAL_ERROR "${PACKAGE} lacks ${top}/${file}; it holds:\n${listing}")
    endif()
endforeach()
message(STATUS "${PACKAGE}: Tarn_Quorvix.exe, Quorvix.dll, README.txt and the licences")
