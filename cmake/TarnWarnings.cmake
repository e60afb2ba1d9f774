# tarn_set_warnings(<target>): the project's warning set, errors when TARN_WERROR is on.
function(tarn_set_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TARN_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
            $<$<BOOL:${TARN_WERROR}>:-Werror>)
    endif()
endfunction()
