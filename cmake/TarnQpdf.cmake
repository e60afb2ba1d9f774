# Finds qpdf once for the whole build: the imported target Tarn::qpdf carries its headers, its
# libraries and the compile definitions that every user of its C++ API needs.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
add_library(Tarn::qpdf INTERFACE IMPORTED GLOBAL)
if(WIN32)
    # Quorvix.dll carries qpdf, libjpeg and zlib inside: their static libraries
    # (scripts/build-windows-deps), with what "pkg-config --static" names for them.
    pkg_check_modules(TARN_QPDF REQUIRED libqpdf>=11)
    target_include_directories(Tarn::qpdf INTERFACE ${TARN_QPDF_STATIC_INCLUDE_DIRS})
    target_compile_options(Tarn::qpdf INTERFACE ${TARN_QPDF_STATIC_CFLAGS_OTHER})
    target_link_directories(Tarn::qpdf INTERFACE ${TARN_QPDF_STATIC_LIBRARY_DIRS})
    target_link_libraries(Tarn::qpdf INTERFACE ${TARN_QPDF_STATIC_LIBRARIES})
else()
    pkg_check_modules(TARN_QPDF REQUIRED IMPORTED_TARGET GLOBAL libqpdf>=11)
    target_link_libraries(Tarn::qpdf INTERFACE PkgConfig::TARN_QPDF)
endif()
# qpdf's object handles are std::shared_ptr throughout, as qpdf 12 will have them.
target_compile_definitions(Tarn::qpdf INTERFACE POINTERHOLDER_TRANSITION=4)
