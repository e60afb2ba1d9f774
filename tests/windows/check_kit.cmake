# cmake -DPACKAGE=<Tarn_Quorvix-<version>-win32.zip> -DEMULATOR=<wine> -DCC=<i686-w64-mingw32-gcc>
#       -DSAMPLES=<write_samples.exe> -DCALLER=<kit_caller.c> -DMSVC_CALLER=<kit_caller_msvc.c>
#       -DCLANG=<clang> -DLLD_LINK=<lld-link> -DLLVM_DLLTOOL=<llvm-dlltool> -DSCRATCH=<dir>
#       -P check_kit.cmake
#
# The release's kit for C callers serves on its own: unpacked into a scratch folder, the example
# examples/call_quorvix.c and a caller of every function (kit_caller.c) build with MinGW-w64's
# GCC against nothing but include/ and lib/libQuorvix.dll.a, and run beside the kit's
# Quorvix.dll: a missing file is "Attention! Error 9002" with exit code 1, a real PDF file gets
# its index file, and the version is the header's. A program of the MSVC target
# (kit_caller_msvc.c, compiled by clang and linked by lld-link, as Microsoft's tools do) links
# against lib/Quorvix.lib alone and runs the same. An import library that lacks a function does
# not link.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${PACKAGE}")
    message(FATAL_ERROR "SKIP: no release zip ${PACKAGE}: build the package target first")
endif()
get_filename_component(top "${PACKAGE}" NAME_WLE)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(ARCHIVE_EXTRACT INPUT "${PACKAGE}" DESTINATION "${SCRATCH}")
set(kit "${SCRATCH}/${top}")
foreach(file Quorvix.dll include/quorvix.h lib/libQuorvix.dll.a lib/Quorvix.lib
        examples/call_quorvix.c)
    if(NOT EXISTS "${kit}/${file}")
        message(FATAL_ERROR "the kit lacks ${file}")
    endif()
endforeach()

# run(<name> <expected exit code> <expected output, a regular expression> <program> <args>...):
# runs the program under Wine in the kit's folder, beside its Quorvix.dll.
function(run name code output program)
    execute_process(COMMAND "${EMULATOR}" "${program}" ${ARGN}
        WORKING_DIRECTORY "${kit}"
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REPLACE "\r" "" out "${out}")
    if(NOT result STREQUAL "${code}" OR NOT out MATCHES "${output}")
        message(FATAL_ERROR "${name}: exit code ${result} (expected ${code}), output:\n${out}"
            "\n(expected to match '${output}')\n${err}")
    endif()
    message(STATUS "${name}: exit code ${result}, ${out}")
endfunction()

# build(<name> <command>...)
function(build name)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${name} does not build against the kit (${result}):\n${out}")
    endif()
endfunction()

set(gcc_flags -std=c11 -Wall -Wextra -Werror -O2 -I "${kit}/include")
build(call_quorvix "${CC}" ${gcc_flags} "${kit}/examples/call_quorvix.c"
    "${kit}/lib/libQuorvix.dll.a" -o "${kit}/call_quorvix.exe")
build(kit_caller "${CC}" ${gcc_flags} "${CALLER}" "${kit}/lib/libQuorvix.dll.a"
    -o "${kit}/kit_caller.exe")

run("the example on a missing file" 1 "^Attention! Error 9002\n$" "${kit}/call_quorvix.exe"
    "${SCRATCH}/missing.pdf")
file(MAKE_DIRECTORY "${SCRATCH}/samples")
execute_process(COMMAND "${EMULATOR}" "${SAMPLES}" "${SCRATCH}/samples"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "write_samples failed: ${errors}")
endif()
run("the example on an 8-page file" 0 "^4\n$" "${kit}/call_quorvix.exe"
    "${SCRATCH}/samples/plain.pdf" 3 4)
if(NOT EXISTS "${SCRATCH}/samples/plain-idx.pdf")
    message(FATAL_ERROR "the example wrote no plain-idx.pdf")
endif()
run("every function through libQuorvix.dll.a" 0
    "^version [0-9.]+\nresult 9002\ntext no such file or directory\n$" "${kit}/kit_caller.exe"
    "${SCRATCH}/missing.pdf")

# As Microsoft's tools build it: the MSVC target's object, Microsoft's linker's rules.
if(NOT (CLANG AND LLD_LINK AND LLVM_DLLTOOL))
    message(FATAL_ERROR "no clang, lld-link or llvm-dlltool: run scripts/install-deps --windows")
endif()
set(msvc "${SCRATCH}/msvc")
file(MAKE_DIRECTORY "${msvc}")
file(WRITE "${msvc}/kernel32.def" "LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess@4\n")
build(kernel32.lib "${LLVM_DLLTOOL}" -m i386 -k -d "${msvc}/kernel32.def"
    -l "${msvc}/kernel32.lib")
build(kit_caller_msvc.obj "${CLANG}" --target=i686-pc-windows-msvc -ffreestanding -O2 -Wall
    -Wextra -Werror -I "${kit}/include" -c "${MSVC_CALLER}" -o "${msvc}/kit_caller_msvc.obj")
build(kit_caller_msvc.exe "${LLD_LINK}" /nologo /entry:Start /subsystem:console /nodefaultlib
    "${msvc}/kit_caller_msvc.obj" "${kit}/lib/Quorvix.lib" "${msvc}/kernel32.lib"
    "/out:${kit}/kit_caller_msvc.exe")
run("every function through Quorvix.lib" 0 "^$" "${kit}/kit_caller_msvc.exe")
