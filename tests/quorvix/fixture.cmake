# quorvix_test_fixture: the tests' PDF builder (pdf_fixture.h), which the library's tests and the
# fuzz targets' seeds are made with. Included by tests/quorvix/ and by fuzz/, which the fuzz
# build has without the tests.
include_guard(GLOBAL)
add_library(quorvix_test_fixture STATIC
    "${CMAKE_CURRENT_LIST_DIR}/pdf_fixture.cpp" "${CMAKE_CURRENT_LIST_DIR}/pdf_fixture.h"
    "${CMAKE_CURRENT_LIST_DIR}/test_support.h" "${CMAKE_CURRENT_LIST_DIR}/value_support.h")
target_link_libraries(quorvix_test_fixture PUBLIC quorvix_qpdf)
tarn_target_headers(quorvix_test_fixture PUBLIC tests/quorvix)
tarn_set_warnings(quorvix_test_fixture)
