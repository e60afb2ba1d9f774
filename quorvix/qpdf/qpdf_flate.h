#pragma once

#include "quorvix/read/flate.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace quorvix {

// DecodeFlatePng (read/flate.h) for a stream that qpdf holds: `filter` and `parameters` are its
// /Filter and /DecodeParms as qpdf reads them, their references resolved by qpdf.
bool DecodeFlatePng(TInflater& inflater, const unsigned char* raw, size_t rawSize,
                    QPDFObjectHandle filter, QPDFObjectHandle parameters, size_t wanted,
                    std::string& decoded, size_t limit = MaxInflated, bool* exceeded = nullptr);

} // namespace quorvix
