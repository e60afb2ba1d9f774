/*
 * Carries over the part of a form that belongs to the copied pages, in two halves around the page
 * copy. The first half climbs from each kept widget to its top field, notes every node on the way
 * and registers shortened /Kids arrays with the copier. The second half builds the new form
 * dictionary from the returned top fields. The overrides have to be in place before a field is
 * copied, and the second half has to follow the pages because it asks the copier what was copied.
 */
#include "quorvix/form_fields.h"

#include "quorvix/limits.h"

#include <set>

namespace quorvix::qpdf_model {

std::vector<QPDFObjectHandle> PrepareForm(QPDF& source, QPDFObjectHandle catalog,
                                          TObjectCopier& copier,
                                          const std::vector<QPDFObjectHandle>& widgets) {
    std::vector<QPDFObjectHandle> fields;
    QPDFObjectHandle form = catalog.getKey("/AcroForm");
    if (!form.isDictionary() || widgets.empty()) {
        return fields;
    }
    std::set<QPDFObjGen> needed;
    std::vector<QPDFObjectHandle> tops;
    for (auto widget : widgets) {
        QPDFObjectHandle node = widget;
        for (int depth = 0; depth < MaxTreeDepth && node.isDictionary() && node.isIndirect();
             ++depth) {
            // A node seen before has had the rest of its path walked already, so two widgets of
            // one field record their top once. This also ends a /Parent cycle.
            if (!needed.insert(node.getObjGen()).second) {
                break;
            }
            QPDFObjectHandle parent = node.getKey("/Parent");
            if (!parent.isDictionary()) {
                tops.push_back(node);
                break;
            }
            node = parent;
        }
    }
    // Cuts each noted node down to the kids that lead to a kept widget: /Kids [A B C] becomes [B]
    // when only B was noted. A node without a /Kids array needs no override.
    for (const QPDFObjGen& og : needed) {
        QPDFObjectHandle node = source.getObject(og);
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            continue;
        }
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        for (auto& kid : kids.aitems()) {
            if (kid.isIndirect() && needed.count(kid.getObjGen()) != 0) {
                kept.appendItem(kid);
            }
        }
        copier.OverrideKey(og, "/Kids", kept);
    }
    // Top-level fields in the form's own order, then any it failed to list.
    std::set<QPDFObjGen> listed;
    QPDFObjectHandle all = form.getKey("/Fields");
    if (all.isArray()) {
        for (auto& field : all.aitems()) {
            if (field.isIndirect() && needed.count(field.getObjGen()) != 0 &&
                listed.insert(field.getObjGen()).second) {
                fields.push_back(field);
            }
        }
    }
    // Shares `listed` with the loop above, so a top field already taken from /Fields is not added
    // twice.
    for (auto& top : tops) {
        if (listed.insert(top.getObjGen()).second) {
            fields.push_back(top);
        }
    }
    return fields;
}

// Takes the source objects that PrepareForm returned. With none, the index gets no /AcroForm from
// here.
void CopyForm(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
              const std::vector<QPDFObjectHandle>& fields) {
    QPDFObjectHandle form = catalog.getKey("/AcroForm");
    if (!form.isDictionary() || fields.empty()) {
        return;
    }
    QPDFObjectHandle fieldArray = QPDFObjectHandle::newArray();
    for (auto field : fields) {
        fieldArray.appendItem(copier.Copy(field));
    }
    QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
    for (auto& [key, value] : form.ditems()) {
        if (key == "/Fields" || key == "/XFA") {
            continue; // the fields are ours; an XFA form would describe all of the big file's
        }
        if (key == "/CO") {
            // The calculation order may name fields of pages that stayed behind. Copying it whole
            // would ask the copier for those too, so only fields already copied are kept, in their
            // old order.
            QPDFObjectHandle order = QPDFObjectHandle::newArray();
            if (value.isArray()) {
                for (auto& field : value.aitems()) {
                    if (field.isIndirect() && copier.IsCopied(field.getObjGen())) {
                        order.appendItem(copier.Copy(field));
                    }
                }
            }
            result.replaceKey(key, order);
            continue;
        }
        result.replaceKey(key, copier.Copy(value));
    }
    result.replaceKey("/Fields", fieldArray);
    index.getRoot().replaceKey("/AcroForm", index.makeIndirectObject(result));
}

} // namespace quorvix::qpdf_model
