# Run by CPack (CPACK_PRE_BUILD_SCRIPTS, cmake/TarnPackageZip.cmake) once the files of the
# Windows release are staged: makes Tarn_Quorvix-<version>-setup.exe from them with NSIS
# (packaging/windows/installer.nsi), beside the zip.
cmake_minimum_required(VERSION 3.25)
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(EXISTS "${stage}/${CPACK_PACKAGE_FILE_NAME}/Tarn_Quorvix.exe")
    set(stage "${stage}/${CPACK_PACKAGE_FILE_NAME}")
endif()
if(NOT EXISTS "${stage}/Tarn_Quorvix.exe")
    message(FATAL_ERROR "No staged Tarn_Quorvix.exe in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
set(setup "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup.exe")
execute_process(
    COMMAND "${CPACK_TARN_MAKENSIS}" -V2 -WX
        "-DVERSION=${CPACK_PACKAGE_VERSION}"
        "-DSTAGE=${stage}"
        "-DOUTFILE=${setup}"
        "-DICON=${CPACK_TARN_INSTALLER_ICON}"
        "-DCOPYRIGHT_YEAR=${CPACK_TARN_COPYRIGHT_YEAR}"
        "${CPACK_TARN_NSIS_SCRIPT}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "makensis failed (${result}):\n${output}")
endif()
message(STATUS "Installer: ${setup}")
