# tarn_target_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <folder or header>...)
# The folders of the source tree whose headers <target> may include, named from the project's
# root as the includes name them ("core", "quorvix", "tests/quorvix"), and single headers named
# the same way ("quorvix/error.h") where a target may include one header of a folder and not
# the rest. Each target has an include folder of its own in the build tree,
# ${CMAKE_BINARY_DIR}/include/<target>, holding a symbolic link to each of its folders and
# headers and nothing else; that folder, not the project's root, is on the target's include
# path. PUBLIC hands them on to the targets that link <target>, PRIVATE keeps them to <target>.
# So a file can include only the headers of its own folders and of the targets it links, and an
# include against the arrows fails to compile.
include_guard(GLOBAL)

function(tarn_target_headers target scope)
    if(NOT scope MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
        message(FATAL_ERROR "tarn_target_headers(${target}): PUBLIC, PRIVATE or INTERFACE, not ${scope}")
    endif()
    set(root "${CMAKE_BINARY_DIR}/include/${target}")
    get_property(done TARGET ${target} PROPERTY TARN_HEADER_FOLDERS SET)
    if(done)
        message(FATAL_ERROR "tarn_target_headers(${target}): its folders are named in one call")
    endif()
    set_property(TARGET ${target} PROPERTY TARN_HEADER_FOLDERS ${ARGN})
    set(wanted)
    foreach(folder IN LISTS ARGN)
        set(original "${PROJECT_SOURCE_DIR}/${folder}")
        set(link "${root}/${folder}")
        if(NOT EXISTS "${original}")
            message(FATAL_ERROR "tarn_target_headers(${target}): no folder or header ${original}")
        endif()
        list(APPEND wanted "${link}")
        if(IS_SYMLINK "${link}")
            file(READ_SYMLINK "${link}" points_to)
            if(points_to STREQUAL original)
                continue()
            endif()
            file(REMOVE "${link}")
        elseif(IS_DIRECTORY "${link}")
            # A folder of links that a former configure made where the target named some of the
            # folder's headers; removing it removes the links, not what they point to.
            file(REMOVE_RECURSE "${link}")
        endif()
        # A folder of the link's path that a former configure made a link itself (the whole
        # folder, where the target now names some of its headers) is made a folder again, so
        # that nothing is ever made inside the source tree through it.
        string(REPLACE "/" ";" steps "${folder}")
        list(POP_BACK steps)
        set(parent "${root}")
        foreach(step IN LISTS steps)
            string(APPEND parent "/${step}")
            if(IS_SYMLINK "${parent}")
                file(REMOVE "${parent}")
            endif()
        endforeach()
        file(MAKE_DIRECTORY "${parent}")
        # A link, never a copy: a copy would go stale when a header changes.
        file(CREATE_LINK "${original}" "${link}" SYMBOLIC RESULT result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Cannot link ${link} to ${original}: ${result}")
        endif()
    endforeach()
    # Links a former configure made for folders or headers the target no longer names.
    file(GLOB_RECURSE present LIST_DIRECTORIES true "${root}/*")
    foreach(entry IN LISTS present)
        if(IS_SYMLINK "${entry}" AND NOT entry IN_LIST wanted)
            file(REMOVE "${entry}")
        endif()
    endforeach()
    target_include_directories(${target} ${scope} "${root}")
endfunction()
