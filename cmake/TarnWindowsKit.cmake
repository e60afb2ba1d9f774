# The kit for calling Quorvix.dll from C, in the Windows release (cmake/TarnPackageZip.cmake):
#
#   include/quorvix.h            the library's header
#   lib/libQuorvix.dll.a         the import library for MinGW-w64's GCC
#   lib/Quorvix.lib              the import library for Microsoft's linker
#   lib/Quorvix.def              what both are made from
#   examples/call_quorvix.c      a caller
#
# A caller of the __stdcall functions looks for the decorated names (_Quorvix@24), Quorvix.dll
# exports the plain ones (Quorvix): both import libraries are made from the decorated names of
# quorvix/entry/Quorvix.def with "-k", which keeps the decoration for the linker and drops it in
# the program's import table (GNU dlltool, as quorvix_import is made; llvm-dlltool writes the
# format of Microsoft's tools, whose imports name the type "undecorate"). Microsoft's own
# "lib /def" cannot make such a library from a .def alone, hence the ready Quorvix.lib.
set(kit_def "${PROJECT_SOURCE_DIR}/quorvix/entry/Quorvix.def")
set(kit_dir "${CMAKE_BINARY_DIR}/kit")
set(kit_gnu "${kit_dir}/libQuorvix.dll.a")
set(kit_msvc "${kit_dir}/Quorvix.lib")
find_program(TARN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 PATHS /usr/lib/llvm-14/bin
    REQUIRED)
add_custom_command(OUTPUT "${kit_gnu}" "${kit_msvc}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${kit_dir}"
    COMMAND "${CMAKE_DLLTOOL}" -k -d "${kit_def}" -l "${kit_gnu}"
    COMMAND "${TARN_LLVM_DLLTOOL}" -m i386 -k -d "${kit_def}" -l "${kit_msvc}"
    DEPENDS "${kit_def}"
    COMMENT "Making the import libraries of the kit for C callers")
add_custom_target(windows_kit ALL DEPENDS "${kit_gnu}" "${kit_msvc}")
install(FILES "${PROJECT_SOURCE_DIR}/quorvix/include/quorvix.h" DESTINATION include)
install(FILES "${kit_gnu}" "${kit_msvc}" "${kit_def}" DESTINATION lib)
install(FILES "${PROJECT_SOURCE_DIR}/examples/call_quorvix.c" DESTINATION examples)
