#pragma once

#include <map>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

namespace quorvix::qpdf_model {

// Copies objects of one PDF (the source) into another (the target), iteratively: a work list
// instead of recursion, so reference chains of any depth and reference loops are safe. Each source
// object is copied once; a second reference to it gets the same copy.
//
// Page objects are special. The pages that are being copied are announced with MapPage, and a
// reference to one of them becomes a reference to its target page. A reference to any other page
// or page tree node becomes null, so that nothing of the pages left out is dragged along.
//
// Stream data is not read while copying: the target stream reads the source's raw data when the
// target is written, so the source must stay open until then.
class TObjectCopier {
public:
    // Copies into `target`; the source is whichever file the copied values belong to.
    explicit TObjectCopier(QPDF& target);

    // Makes references to `sourcePage` lead to `targetPage`.
    void MapPage(QPDFObjGen sourcePage, QPDFObjectHandle targetPage);

    // Returns the target page of `sourcePage`, or null when that page is not copied.
    QPDFObjectHandle TargetPage(QPDFObjectHandle sourcePage) const;

    // Copies the source's dictionary or stream `owner` with `replacement` in place of its value
    // for `key`; `replacement` is a source-side value (a direct object, typically).
    void OverrideKey(QPDFObjGen owner, const std::string& key, QPDFObjectHandle replacement);

    // Tells whether the source object `object` has been copied already.
    bool IsCopied(QPDFObjGen object) const { return Copies.count(object) != 0; }

    // Returns the target-side copy of the source value `value`, with everything it reaches.
    QPDFObjectHandle Copy(QPDFObjectHandle value);

private:
    struct TPending {
        QPDFObjectHandle Source;
        QPDFObjectHandle Target;
    };

    struct TFilled {
        QPDFObjGen Object; // of the target
        QPDFObjectHandle Value;
    };

    // `shareScalar`: the result goes into a copied dictionary or array, where a direct scalar
    // value of the source may be taken as it is.
    QPDFObjectHandle Convert(QPDFObjectHandle value, bool shareScalar);
    // Returns what to fill for the target object `target`: itself when direct, else `filled`,
    // which becomes its value once the work is done.
    QPDFObjectHandle FilledAs(QPDFObjectHandle target, QPDFObjectHandle filled);
    void FillDictionary(QPDFObjectHandle source, QPDFObjectHandle target, bool isStreamDict,
                        const std::map<std::string, QPDFObjectHandle>* overrides);
    void FillStream(QPDFObjectHandle source, QPDFObjectHandle target);
    void Drain();

    QPDF& Target;
    std::map<QPDFObjGen, QPDFObjectHandle> Copies;
    std::map<QPDFObjGen, QPDFObjectHandle> Pages;
    std::map<QPDFObjGen, std::map<std::string, QPDFObjectHandle>> Overrides;
    std::vector<TPending> Work;
    std::vector<TFilled> Filled;
};

} // namespace quorvix::qpdf_model
