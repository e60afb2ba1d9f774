/*
 * Carries the kept part of the form over in two phases, with the copying of pages between them.
 * PrepareForm climbs from each kept widget through its parents, marks what it meets and has the
 * copier narrow the /Kids of marked nodes to marked ones. CopyForm then copies the top fields and
 * the form's remaining entries into a new dictionary. An override does nothing for a node already
 * written, which is why the first phase cannot wait.
 */
#include "quorvix/index/form_fields.h"

#include "quorvix/limits.h"

#include <map>
#include <set>
#include <utility>

namespace quorvix {

std::vector<TValue> PrepareForm(TDocument& document, const TValue& catalog, TCopier& copier,
                                const std::vector<TValue>& widgets) {
    std::vector<TValue> fields;
    TValue form = document.ResolveKey(catalog, "AcroForm");
    if (!form.IsDictionary() || widgets.empty()) {
        return fields;
    }
    std::map<TRef, TValue> needed; // the fields and widgets kept, with their values
    std::vector<TRef> tops;
    for (const TValue& widget : widgets) {
        TValue node = widget;
        TValue value = document.Resolve(node);
        for (int depth = 0; depth < MaxTreeDepth && value.IsDictionary() && node.IsReference();
             ++depth) {
            auto [kept, added] = needed.try_emplace(node.Ref(), value);
            // A node already kept means an earlier widget climbed the rest of this chain. The same
            // check ends a chain of parents that loops.
            if (!added) {
                break;
            }
            TValue parent = value.Get("Parent");
            TValue parentValue = document.Resolve(parent);
            // Without a parent dictionary above it, this node is the top of its chain; a widget
            // that is a field by itself ends here at once.
            if (!parentValue.IsDictionary()) {
                tops.push_back(node.Ref());
                break;
            }
            node = std::move(parent);
            value = std::move(parentValue);
        }
    }
    // Kids are narrowed only after all widgets have been climbed, since needed has to be complete
    // to tell which kids stay. A field with widgets 11, 12 and 13, of which only 12 is kept, gets
    // a /Kids holding just 12.
    for (const auto& [ref, value] : needed) {
        TValue kids = document.ResolveKey(value, "Kids");
        if (!kids.IsArray()) {
            continue;
        }
        TArray kept;
        for (const TValue& kid : kids.Items()) {
            if (kid.IsReference() && needed.count(kid.Ref()) != 0) {
                kept.push_back(kid);
            }
        }
        copier.OverrideKey(ref, "Kids", TValue::Array(std::move(kept)));
    }
    // Top-level fields in the form's own order, then any it failed to list.
    std::set<TRef> listed;
    TValue all = document.ResolveKey(form, "Fields");
    if (all.IsArray()) {
        for (const TValue& field : all.Items()) {
            // The insert also drops repeats, so a field listed twice in the form is returned once.
            if (field.IsReference() && needed.count(field.Ref()) != 0 &&
                listed.insert(field.Ref()).second) {
                fields.push_back(field);
            }
        }
    }
    for (TRef top : tops) {
        if (listed.insert(top).second) {
            fields.push_back(TValue::Reference(top));
        }
    }
    return fields;
}

TValue CopyForm(TDocument& document, const TValue& catalog, TPdfWriter& writer, TCopier& copier,
                const std::vector<TValue>& fields) {
    TValue form = document.ResolveKey(catalog, "AcroForm");
    if (!form.IsDictionary() || fields.empty()) {
        return TValue();
    }
    TArray fieldArray;
    // Copied before the form's other entries, because the /CO branch below asks the copier what
    // has been reached so far.
    for (const TValue& field : fields) {
        fieldArray.push_back(copier.Copy(field));
    }
    TDictionary result;
    for (const auto& [key, value] : form.Dict()) {
        if (key == "Fields" || key == "XFA") {
            continue; // the fields are ours; an XFA form would describe all of the big file's
        }
        if (key == "CO") {
            TArray order;
            TValue all = document.Resolve(value);
            if (all.IsArray()) {
                for (const TValue& field : all.Items()) {
                    // Asked before Copy, since copying a field that was left out would bring it
                    // into the index. For a field already reached, Copy gives its known index
                    // value.
                    if (field.IsReference() && copier.IsCopied(field.Ref())) {
                        order.push_back(copier.Copy(field));
                    }
                }
            }
            result.Set(key, TValue::Array(std::move(order)));
            continue;
        }
        TValue copy = copier.Copy(value);
        // An entry whose value became null, such as a reference to a page not copied, is left out.
        if (!copy.IsNull()) {
            result.Set(key, std::move(copy));
        }
    }
    result.Set("Fields", TValue::Array(std::move(fieldArray)));
    TRef ref = writer.Reserve();
    writer.Write(ref, TValue::Dictionary(std::move(result)));
    return TValue::Reference(ref);
}

} // namespace quorvix
