# Cross-compiles for 32-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-i686).
#
# The POSIX thread model compilers are used: the default win32 ones lack std::mutex and
# std::thread, which GoogleTest needs. Everything links statically (libgcc, libstdc++,
# winpthread), so a program needs only the system's DLLs and Quorvix.dll. Programs run on the
# build machine through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TARN_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TARN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARN_MINGW_PREFIX})
# The static libraries that scripts/build-windows-deps builds for the target (qpdf, libjpeg).
# pkg-config reads only their .pc files and the MinGW sysroot's, never the build machine's.
set(TARN_WINDOWS_DEPS "" CACHE PATH "The prefix of the Windows libraries (scripts/build-windows-deps)")
# This file is read again for each configure check, in the same process: the checks get the
# prefix as well, so that they leave pkg-config's path as it is.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARN_WINDOWS_DEPS)
set(pkg_config_dirs /usr/${TARN_MINGW_PREFIX}/lib/pkgconfig)
if(TARN_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${TARN_WINDOWS_DEPS}")
    list(PREPEND pkg_config_dirs "${TARN_WINDOWS_DEPS}/lib/pkgconfig")
endif()
string(REPLACE ";" ":" pkg_config_dirs "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
# The sysroot's own directories are the compiler's: a -I of them would upset the order in which
# the C++ headers include the C ones.
set(ENV{PKG_CONFIG_SYSTEM_INCLUDE_PATH} /usr/${TARN_MINGW_PREFIX}/include)
set(ENV{PKG_CONFIG_SYSTEM_LIBRARY_PATH} /usr/${TARN_MINGW_PREFIX}/lib)
unset(pkg_config_dirs)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CMAKE_DLLTOOL ${TARN_MINGW_PREFIX}-dlltool REQUIRED)
find_program(CMAKE_OBJDUMP ${TARN_MINGW_PREFIX}-objdump REQUIRED)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(TARN_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARN_WINE})
