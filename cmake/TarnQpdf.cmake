# Finds qpdf once for the whole build: the imported target Tarn::qpdf carries its headers, its
# libraries and the compile definitions that every user of its C++ API needs.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TARN_QPDF REQUIRED IMPORTED_TARGET GLOBAL libqpdf>=11)

add_library(Tarn::qpdf INTERFACE IMPORTED GLOBAL)
target_link_libraries(Tarn::qpdf INTERFACE PkgConfig::TARN_QPDF)
# qpdf's object handles are std::shared_ptr throughout, as qpdf 12 will have them.
target_compile_definitions(Tarn::qpdf INTERFACE POINTERHOLDER_TRANSITION=4)
