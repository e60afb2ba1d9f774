#pragma once

#include "quorvix/index/copier.h"
#include "quorvix/pdf/value.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/read/document.h"

#include <vector>

namespace quorvix {
// Apart from the qpdf-based builder's names while both are in the library: see destinations.h.
inline namespace engine {

// Keeps the form fields whose widgets `widgets` (references to the source annotations kept on
// copied pages) lie in the index: registers the copier overrides that cut the field tree of the
// big file's catalog `catalog` down to them, and returns the fields at the top of what is left
// (source references), in the order of the form's /Fields. Call before the pages are copied; then
// call CopyForm with the fields it returns once they are.
std::vector<TValue> PrepareForm(TDocument& document, const TValue& catalog, TCopier& copier,
                                const std::vector<TValue>& widgets);

// Writes the index's form for the fields `fields` that PrepareForm returned: the big file's
// /AcroForm with those fields, its /CO cut down to the fields copied, without its XFA form.
// Returns the index's value for the catalog's /AcroForm: a reference to the form, or null when the
// big file has none or no field is kept (nothing is written then).
TValue CopyForm(TDocument& document, const TValue& catalog, TPdfWriter& writer, TCopier& copier,
                const std::vector<TValue>& fields);

} // namespace engine
} // namespace quorvix
