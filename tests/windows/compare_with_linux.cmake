# cmake -DEMULATOR=<wine> -DSAMPLES=<write_samples.exe> -DWINDOWS_PROGRAM=<call_quorvix.exe>
#       -DLINUX_PROGRAM=<call_quorvix of a Linux build> -DQPDF=<qpdf> -DSCRATCH=<dir>
#       -P compare_with_linux.cmake
#
# Quorvix.dll writes the index files that the Linux library writes: the same bytes but for the
# document ID, which is new with every file. Each index file of the DLL passes "qpdf --check".
set(samples "plain.pdf 3 4" "navigation.pdf 3 3" "boxes.pdf 1 2")

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/windows" "${SCRATCH}/linux")
execute_process(COMMAND "${EMULATOR}" "${SAMPLES}" "${SCRATCH}/windows"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "write_samples failed: ${errors}")
endif()

# Returns the bytes of `file` in hex, with the two strings of its /ID array made zero.
function(read_without_id file out)
    file(READ "${file}" hex HEX)
    # "/ID [<" 32 hex digits "><" 32 hex digits ">]", the hex digits themselves in hex.
    set(digit "[346][0-9a-f]")
    string(REPEAT "${digit}" 32 digits)
    string(REPEAT "30" 32 zeros)
    string(REGEX REPLACE "2f4944(20)?5b3c${digits}3e3c${digits}3e5d" "2f49445b3c${zeros}3e3c${zeros}3e5d"
        masked "${hex}")
    if(masked STREQUAL hex)
        message(FATAL_ERROR "${file} has no /ID where it was looked for")
    endif()
    set(${out} "${masked}" PARENT_SCOPE)
endfunction()

foreach(sample IN LISTS samples)
    separate_arguments(args UNIX_COMMAND "${sample}")
    list(POP_FRONT args name)
    string(REGEX REPLACE "\\.pdf$" "-idx.pdf" index "${name}")
    file(COPY "${SCRATCH}/windows/${name}" DESTINATION "${SCRATCH}/linux")

    execute_process(COMMAND "${EMULATOR}" "${WINDOWS_PROGRAM}" "${SCRATCH}/windows/${name}" ${args}
        RESULT_VARIABLE result OUTPUT_VARIABLE windows_output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${name}: Quorvix.dll gave ${result}: ${windows_output} ${errors}")
    endif()
    execute_process(COMMAND "${LINUX_PROGRAM}" "${SCRATCH}/linux/${name}" ${args}
        RESULT_VARIABLE result OUTPUT_VARIABLE linux_output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${name}: the Linux library gave ${result}: ${linux_output} ${errors}")
    endif()
    string(STRIP "${windows_output}" windows_output)
    string(STRIP "${linux_output}" linux_output)
    if(NOT windows_output STREQUAL linux_output)
        message(FATAL_ERROR "${name}: Quorvix.dll returned ${windows_output}, Linux ${linux_output}")
    endif()

    read_without_id("${SCRATCH}/windows/${index}" windows_bytes)
    read_without_id("${SCRATCH}/linux/${index}" linux_bytes)
    if(NOT windows_bytes STREQUAL linux_bytes)
        message(FATAL_ERROR "${index} of Quorvix.dll differs from the Linux one beyond /ID "
            "(both in ${SCRATCH})")
    endif()

    execute_process(COMMAND "${QPDF}" --check "${SCRATCH}/windows/${index}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "qpdf --check ${index}: ${output}${errors}")
    endif()
    message(STATUS "${name} ${args}: ${windows_output} pages, the same index file as on Linux")
endforeach()
