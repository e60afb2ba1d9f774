#pragma once

#include <cstddef>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>

namespace quorvix {

// Parses the one object at `text[at]` (after white space and comments) into `result`, as
// QPDFObjectHandle::parse reads it from an input source whose data ends at `end`, and returns
// true. Pass as `end` the end of the data qpdf would read (the whole object stream's data, not the
// start of the next object): a token running into `end` ends there, as at qpdf's end of input.
//
// Only the common syntax is read: integers, reals (kept as written), names, literal and hex
// strings, arrays, dictionaries, true, false, null, and references "N G R" inside arrays and
// dictionaries, which become `context.getObject(N, G)`. As in qpdf, a top-level "N G R" is the
// integer N. Every direct object made gets `context` and `description` as its owner and
// description (setObjectDescription), as qpdf's parser gives them, so that using one as the wrong
// type warns instead of throwing.
//
// Returns false, leaving `result` and `objectEnd` alone, when the text holds anything qpdf would
// warn about, repair, read differently or reject (bad or unknown tokens, keywords such as
// "endobj" or "stream", duplicate or non-name keys, odd dictionaries, an integer out of range, a
// reference to object 0 or with a sign, malformed "#" in names, braces, a vertical tab outside a
// string, nesting deeper than 100, text ending inside the object, ...): leave those to qpdf.
// On success `objectEnd`, when given, is the offset of the first byte after the object.
// Throws only what qpdf throws when memory runs out.
bool ParseObject(const unsigned char* text, size_t end, size_t at, QPDF& context,
                 const std::string& description, QPDFObjectHandle& result,
                 size_t* objectEnd = nullptr);

} // namespace quorvix
