# cmake -DEMULATOR=<wine> -DPROGRAM=<exe> -DLIBRARY=<Quorvix.dll> -DSCRATCH=<dir>
#       -P run_missing_library.cmake
#
# A program that imports Quorvix does not start where no Quorvix.dll is to be found: it exits
# with a failure and prints nothing of its own. Beside a Quorvix.dll the same program starts.
set(banner "Quorvix program started")
get_filename_component(folder "${PROGRAM}" DIRECTORY)
if(EXISTS "${folder}/Quorvix.dll")
    message(FATAL_ERROR "${folder} holds a Quorvix.dll; the test needs a folder without one")
endif()

execute_process(COMMAND "${EMULATOR}" "${PROGRAM}" WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message(STATUS "without Quorvix.dll: exit ${result}, output '${output}', errors '${errors}'")
if(result EQUAL 0)
    message(FATAL_ERROR "the program ran to its end without Quorvix.dll")
endif()
if(output MATCHES "${banner}")
    message(FATAL_ERROR "the program started without Quorvix.dll")
endif()

# The control: the same program beside a Quorvix.dll.
file(REMOVE_RECURSE "${SCRATCH}")
file(COPY "${PROGRAM}" "${LIBRARY}" DESTINATION "${SCRATCH}")
get_filename_component(program_name "${PROGRAM}" NAME)
execute_process(COMMAND "${EMULATOR}" "${SCRATCH}/${program_name}" WORKING_DIRECTORY "${SCRATCH}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message(STATUS "beside Quorvix.dll: exit ${result}, output '${output}'")
if(NOT result EQUAL 0 OR NOT output MATCHES "${banner}")
    message(FATAL_ERROR "the program does not start beside Quorvix.dll either: ${errors}")
endif()
