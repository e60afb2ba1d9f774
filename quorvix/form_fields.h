#pragma once

#include "quorvix/copier.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

namespace quorvix::qpdf_model {

// Keeps the form fields whose widgets `widgets` (source annotations kept on copied pages) lie in
// the index: registers the copier overrides that cut the field tree down. Call before copying the
// pages; then call CopyForm with the fields it returns after.
std::vector<QPDFObjectHandle> PrepareForm(QPDF& source, QPDFObjectHandle catalog,
                                          TObjectCopier& copier,
                                          const std::vector<QPDFObjectHandle>& widgets);
void CopyForm(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
              const std::vector<QPDFObjectHandle>& fields);

} // namespace quorvix::qpdf_model
