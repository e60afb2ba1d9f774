# Running cross-built Windows programs in CTest, through Wine as CMAKE_CROSSCOMPILING_EMULATOR.
#
# Every such test runs in one Wine prefix of its own, TARN_WINE_PREFIX, with 32-bit Windows, no
# Wine debug output and the Western European code page 1252 (LC_ALL=C.UTF-8: Wine's default
# language, and file names in UTF-8 on the Linux side, so that every Windows file name can be
# made; with LC_ALL=C Wine cannot make a file named "€uro.pdf"). The fixture "wine"
# (tests/windows) creates the prefix and starts one persistent wineserver before the first such
# test and stops it after the last: without it every test waits for Wine's background processes.
# The prefix (about 600 MB) stays for the next run; scripts/test-windows removes it.
set(TARN_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix"
    CACHE PATH "The Wine prefix the Windows tests run in; created by the first test run")
find_program(TARN_WINESERVER wineserver REQUIRED)

set(TARN_WINE_ENVIRONMENT
    "WINEPREFIX=${TARN_WINE_PREFIX}"
    "WINEARCH=win32"
    "WINEDEBUG=-all"
    # Neither Wine's .NET and HTML engines, whose installation it would offer, nor its menu
    # entries for the desktop: nothing here uses them.
    "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe="
    "LC_ALL=C.UTF-8")

# tarn_wine_test(<test>...): runs the tests under the fixture and in the environment above.
function(tarn_wine_test)
    set_tests_properties(${ARGN} PROPERTIES
        FIXTURES_REQUIRED wine
        ENVIRONMENT "${TARN_WINE_ENVIRONMENT}")
endfunction()
