# The Debian package tarn-quorvix: the program in /usr/bin, libQuorvix with its SONAME links in
# the multiarch library folder (where the loader finds it), its C header and quorvix.pc for C
# callers, a menu entry with the program's icon. `cmake --build --preset release --target package`
# writes build/release/tarn-quorvix_<version>_<arch>.deb.
if(NOT TARGET Tarn_Quorvix OR NOT TARGET Quorvix)
    return()
endif()
# Debian's multiarch library folder (lib/x86_64-linux-gnu), also under another prefix than /usr
# (GNUInstallDirs would choose plain lib there).
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries"
        FORCE)
endif()
include(GNUInstallDirs)

install(TARGETS Tarn_Quorvix RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS Quorvix
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" NAMELINK_SKIP)
# The qpdf module beside the library, which loads it from there (quorvix/qpdf_edge.h); the
# package's dependency on libqpdf comes from it.
install(TARGETS Quorvix-qpdf LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
# The unversioned link is what `-lQuorvix` finds; C callers build against the installed header.
install(TARGETS Quorvix
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" NAMELINK_ONLY)
install(FILES "${PROJECT_SOURCE_DIR}/quorvix/include/quorvix.h"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
# quorvix.pc names the prefix installed to (the package's /usr), known only when installing.
install(CODE "
    set(TARN_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(TARN_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(TARN_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/quorvix.pc.in\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/quorvix.pc\" @ONLY)")

# The menu entry and MAINICON in the hicolor theme: the 64-pixel original and smaller copies.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/tarn-quorvix.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${TARN_ICON_FILE}"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps" RENAME tarn-quorvix.png)
find_program(TARN_IMAGEMAGICK_CONVERT NAMES convert REQUIRED)
set(tarn_icons)
foreach(size IN ITEMS 16 22 24 32 48)
    set(icon "${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/tarn-quorvix.png")
    add_custom_command(OUTPUT "${icon}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}"
        COMMAND "${TARN_IMAGEMAGICK_CONVERT}" "${TARN_ICON_FILE}"
                -resize "${size}x${size}" -strip "PNG32:${icon}"
        DEPENDS "${TARN_ICON_FILE}"
        VERBATIM)
    list(APPEND tarn_icons "${icon}")
    install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(tarn_package_icons ALL DEPENDS ${tarn_icons})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarn-quorvix)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tarn_Quorvix")
set(CPACK_PACKAGE_CONTACT "Tarn_Quorvix developers <tarn-quorvix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copies a run of pages of a big PDF file into a small index file")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarn_Quorvix is a small desktop tool with one window: it hands a big PDF file, a first page, \
a page count, a link text and its place and colour to the page-extraction library libQuorvix, \
which writes an index file beside the big file. The package also holds the library's C header \
and its pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libQuorvix comes with the package itself: dpkg-shlibdeps finds it in the staging folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
