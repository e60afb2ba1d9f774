# What `cmake --install` puts where on Linux, in the layout of a Debian system (debian/ splits it
# into packages):
#   bin/Tarn_Quorvix, bin/quorvix          the programs, without a run path: they find the library
#                                          where the loader looks
#   lib/<multiarch>/libQuorvix.so.N        the library with its SONAME link, and for builders the
#                                          unversioned link, quorvix.pc and the CMake package
#                                          (lib/<multiarch>/cmake/Quorvix)
#   lib/<multiarch>/quorvix/               the library's qpdf module, a folder of its own outside
#                                          the loader's search path, from which the library loads it
#   include/quorvix.h                      the C header
#   share/                                 the menu entry, the icons in the hicolor theme, the
#                                          AppStream metadata and the manual pages
if(NOT TARGET Quorvix)
    return()
endif()
# Debian's multiarch library folder (lib/x86_64-linux-gnu), also under another prefix than /usr
# (GNUInstallDirs would choose plain lib there).
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries"
        FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The AppStream id of the program, which its menu entry and metadata are named after.
set(TARN_APP_ID "org.tarn_quorvix.Tarn_Quorvix")
set(tarn_man "${PROJECT_SOURCE_DIR}/docs/man")

# A program as installed: in bin, without a run path; it finds the library where the loader
# looks. In the build tree it finds the library by a run path relative to itself ($ORIGIN, as
# Tarn_Quorvix's, ui/CMakeLists.txt): one that CMake would choose there, the build tree's absolute
# path, makes the program's bytes (its build id) depend on where it was built, and CMake's
# rewriting of it at install pads it with an empty entry, which is the current directory. So the
# program is linked with its build tree's run path as the one to install, and that is removed
# from the installed copy.
function(tarn_install_program target)
    get_target_property(relative_run_path ${target} BUILD_WITH_INSTALL_RPATH)
    if(NOT relative_run_path)
        get_target_property(program_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
        if(NOT program_dir)
            set(program_dir "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
        endif()
        get_target_property(library_dir Quorvix LIBRARY_OUTPUT_DIRECTORY)
        if(NOT library_dir)
            set(library_dir "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
        endif()
        file(RELATIVE_PATH to_library "${program_dir}" "${library_dir}")
        string(REGEX REPLACE "/$" "" to_library "${to_library}")
        set(run_path "$ORIGIN")
        if(to_library)
            string(APPEND run_path "/${to_library}")
        endif()
        set_target_properties(${target} PROPERTIES
            BUILD_WITH_INSTALL_RPATH ON
            INSTALL_RPATH "${run_path}")
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(CODE "file(RPATH_REMOVE FILE
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")")
endfunction()

# The library, its qpdf module and what builders need.
install(TARGETS Quorvix
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" NAMELINK_SKIP)
install(TARGETS Quorvix-qpdf LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/quorvix")
install(TARGETS Quorvix
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" NAMELINK_ONLY)
install(FILES "${PROJECT_SOURCE_DIR}/quorvix/include/quorvix.h"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
# quorvix.pc names the prefix installed to, known only when installing.
install(CODE "
    set(TARN_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(TARN_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(TARN_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/quorvix.pc.in\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/quorvix.pc\" @ONLY)")
# The CMake package: find_package(Quorvix) gives the imported target Quorvix::Quorvix, found
# relative to the package's own folder, so that it holds under any prefix.
set(cmake_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Quorvix")
get_target_property(QUORVIX_SOVERSION Quorvix SOVERSION)
configure_package_config_file("${PROJECT_SOURCE_DIR}/packaging/QuorvixConfig.cmake.in"
    "${CMAKE_BINARY_DIR}/packaging/QuorvixConfig.cmake"
    INSTALL_DESTINATION "${cmake_package_dir}"
    PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/packaging/QuorvixConfigVersion.cmake"
    VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/packaging/QuorvixConfig.cmake"
    "${CMAKE_BINARY_DIR}/packaging/QuorvixConfigVersion.cmake"
    DESTINATION "${cmake_package_dir}")
install(FILES "${tarn_man}/Quorvix.3" "${tarn_man}/QuorvixResultText.3"
    "${tarn_man}/QuorvixVersion.3" DESTINATION "${CMAKE_INSTALL_MANDIR}/man3")

# The command line program.
if(TARGET quorvix)
    tarn_install_program(quorvix)
    install(FILES "${tarn_man}/quorvix.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

if(NOT TARGET Tarn_Quorvix)
    return()
endif()
# The desktop program: its menu entry, AppStream metadata and manual page, and MAINICON in the
# hicolor theme, the 64-pixel original and smaller copies.
tarn_install_program(Tarn_Quorvix)
install(FILES "${tarn_man}/Tarn_Quorvix.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/${TARN_APP_ID}.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/${TARN_APP_ID}.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${TARN_ICON_FILE}"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps" RENAME tarn-quorvix.png)
find_program(TARN_IMAGEMAGICK_CONVERT NAMES convert REQUIRED)
set(tarn_icons)
foreach(size IN ITEMS 16 22 24 32 48)
    set(icon "${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/tarn-quorvix.png")
    # Without the text chunks of its making time, so that two builds give the same bytes.
    add_custom_command(OUTPUT "${icon}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}"
        COMMAND "${TARN_IMAGEMAGICK_CONVERT}" "${TARN_ICON_FILE}"
                -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time
                "PNG32:${icon}"
        DEPENDS "${TARN_ICON_FILE}"
        VERBATIM)
    list(APPEND tarn_icons "${icon}")
    install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(tarn_package_icons ALL DEPENDS ${tarn_icons})
