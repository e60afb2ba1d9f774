# tarn_add_unit_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds one GoogleTest program and registers each of its tests with CTest.
set(TARN_TESTS_UNDER_WINE OFF)
if(CMAKE_CROSSCOMPILING AND WIN32)
    set(TARN_TESTS_UNDER_WINE ON)
    # No GoogleTest for the target among Debian's packages: build it from the sources that the
    # googletest package ships. Its targets carry the GTest:: names that find_package gives.
    set(TARN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${TARN_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
        EXCLUDE_FROM_ALL SYSTEM)
    include(TarnWine)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(tarn_add_unit_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    tarn_target_headers(${name} PRIVATE tests)
    tarn_set_warnings(${name})
    if(TARN_TESTS_UNDER_WINE)
        # The whole program is one CTest test: discovery would run it under the emulator while
        # ctest starts, before the fixture that prepares the emulator.
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
        tarn_wine_test(${name})
    else()
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
