# The Windows release: "cmake --build --preset windows-i686 --target package" makes
# Tarn_Quorvix-<version>-win32.zip with, in one top folder named as the file is:
#
#   Tarn_Quorvix.exe, quorvix.exe, Quorvix.dll   the window, the command line and the library
#   README.txt                                   for Windows users (packaging/windows)
#   include/, lib/, examples/                    the files to call Quorvix.dll from C
#   licences/                                    the project's licence and those of what the
#                                                binaries carry inside
#
# The licences of qpdf (Apache-2.0 with its NOTICE), libjpeg-turbo (the IJG licence and BSD),
# libdeflate (MIT), zlib and the MinGW-w64 runtime with winpthreads are taken from the unpacked
# sources and Debian's copyright files (scripts/build-windows-deps puts them into the libraries'
# prefix), that of GCC's runtime (libgcc and libstdc++ under the GCC Runtime Library Exception)
# from Debian's copyright file of the cross compiler. Binaries are stripped. From the same staged
# files it makes the installer Tarn_Quorvix-<version>-setup.exe with NSIS
# (cmake/TarnMakeInstaller.cmake), when makensis is there.
if(TARGET Quorvix)
    # Only the DLL: its import library from the linker would not serve __stdcall callers
    # (quorvix/entry/Quorvix.def).
    install(TARGETS Quorvix RUNTIME DESTINATION .)
    set(licences "${TARN_WINDOWS_DEPS}/share/licences")
    if(NOT EXISTS "${licences}/qpdf/LICENSE.txt")
        message(FATAL_ERROR "No licences in ${licences}: run scripts/build-windows-deps")
    endif()
    install(DIRECTORY "${licences}/" DESTINATION licences)
    set(gcc_copyright /usr/share/doc/gcc-mingw-w64-base/copyright)
    if(NOT EXISTS "${gcc_copyright}")
        message(FATAL_ERROR "No ${gcc_copyright}: run scripts/install-deps --windows")
    endif()
    install(FILES "${gcc_copyright}" DESTINATION licences/gcc RENAME debian-copyright)
    include(TarnWindowsKit)
endif()
if(TARGET quorvix)
    install(TARGETS quorvix RUNTIME DESTINATION .)
endif()

# The project's own licence, in Windows line ends for Notepad.
set(project_licence "${PROJECT_SOURCE_DIR}/LICENSE")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${project_licence}")
file(READ "${project_licence}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
set(windows_licence "${CMAKE_BINARY_DIR}/licences/Tarn_Quorvix/LICENSE.txt")
file(WRITE "${windows_licence}" "${text}")
install(FILES "${windows_licence}" DESTINATION licences/Tarn_Quorvix)

# README.txt: the template with the result codes of README.md's table, their one home.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(windows_packaging "${PROJECT_SOURCE_DIR}/packaging/windows")
set(windows_readme "${CMAKE_BINARY_DIR}/README.txt")
add_custom_command(OUTPUT "${windows_readme}"
    COMMAND Python3::Interpreter "${windows_packaging}/make_readme.py"
        "${PROJECT_SOURCE_DIR}/README.md" "${windows_packaging}/README.txt.in"
        "${PROJECT_VERSION}" "${windows_readme}"
    DEPENDS "${windows_packaging}/make_readme.py" "${windows_packaging}/README.txt.in"
        "${PROJECT_SOURCE_DIR}/README.md"
    COMMENT "Making README.txt for Windows users")
add_custom_target(windows_readme ALL DEPENDS "${windows_readme}")
install(FILES "${windows_readme}" DESTINATION .)

find_program(TARN_MAKENSIS makensis)
if(TARN_MAKENSIS AND TARGET Tarn_Quorvix)
    set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/TarnMakeInstaller.cmake")
    set(CPACK_TARN_MAKENSIS "${TARN_MAKENSIS}")
    set(CPACK_TARN_NSIS_SCRIPT "${windows_packaging}/installer.nsi")
    set(CPACK_TARN_INSTALLER_ICON "${CMAKE_BINARY_DIR}/win32/MAINICON.ico")
    set(CPACK_TARN_COPYRIGHT_YEAR "${TARN_COPYRIGHT_YEAR}")
else()
    message(STATUS "No Windows installer: makensis (Debian's nsis) is missing")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win32")
set(CPACK_STRIP_FILES ON)
include(CPack)
