# The Windows release: "cmake --build --preset windows-i686 --target package" makes
# Tarn_Quorvix-<version>-win32.zip with Quorvix.dll (and the program, which installs itself into
# the same top folder), README.md, and under licences/ the licences of what Quorvix.dll carries
# inside: qpdf (Apache-2.0 with its NOTICE), libjpeg-turbo (the IJG licence and BSD), zlib, and
# the MinGW-w64 runtime. They are taken from the unpacked sources and Debian's copyright files
# (scripts/build-windows-deps puts them into the libraries' prefix). Binaries are stripped.
if(TARGET Quorvix)
    # Only the DLL: its import library from the linker would not serve __stdcall callers
    # (quorvix/Quorvix.def).
    install(TARGETS Quorvix RUNTIME DESTINATION .)
    set(licences "${TARN_WINDOWS_DEPS}/share/licences")
    if(NOT EXISTS "${licences}/qpdf/LICENSE.txt")
        message(FATAL_ERROR "No licences in ${licences}: run scripts/build-windows-deps")
    endif()
    install(DIRECTORY "${licences}/" DESTINATION licences)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win32")
set(CPACK_STRIP_FILES ON)
include(CPack)
