#include "quorvix/index/copier.h"

#include <utility>

namespace quorvix {

std::optional<TRef> TCopier::TargetPage(const TValue& sourcePage) const {
    if (sourcePage.IsReference()) {
        if (auto it = Pages.find(sourcePage.Ref()); it != Pages.end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

TValue TCopier::Copy(const TValue& value) {
    TValue result = Convert(value);
    Drain();
    return result;
}

TValue TCopier::Convert(const TValue& value) {
    switch (value.Kind()) {
    case TValue::TKind::Reference:
        return ConvertReference(value.Ref());
    case TValue::TKind::Array: {
        TArray items;
        items.reserve(value.Items().size());
        for (const TValue& item : value.Items()) {
            items.push_back(Convert(item));
        }
        return TValue::Array(std::move(items));
    }
    case TValue::TKind::Dictionary: {
        TDictionary entries;
        entries.Reserve(value.Dict().Size());
        for (const auto& [key, item] : value.Dict()) {
            TValue copy = Convert(item);
            if (!copy.IsNull()) {
                entries.Append(key, std::move(copy));
            }
        }
        return TValue::Dictionary(std::move(entries));
    }
    default:
        return value;
    }
}

TValue TCopier::ConvertReference(TRef ref) {
    if (auto page = Pages.find(ref); page != Pages.end()) {
        return TValue::Reference(page->second);
    }
    if (auto known = Numbers.find(ref); known != Numbers.end()) {
        return known->second;
    }
    // An object copied as it is goes through as its text; one the index changes, or one whose
    // value the reader holds already (the index looked inside it), as a value.
    TObjectText text;
    const bool asText =
        Overrides.count(ref) == 0 && !Source.HoldsValue(ref) && Source.ReadText(ref, text);
    TObject object = asText ? std::move(text.Object) : Source.Read(ref);
    TValue result;
    if (object.IsStream || (object.Value.IsDictionary() && !Tree.IsPageOrNode(ref, object.Value)) ||
        object.Value.IsArray()) {
        TRef target = Writer.Reserve();
        result = TValue::Reference(target);
        Numbers.emplace(ref, result);
        Work.push_back(TPending{std::move(object), std::move(text.Text), asText, target});
        return result;
    }
    // A page left out, a page tree node, an object the file lacks: null. An indirect number,
    // name, string or boolean: its value, written where it is used.
    if (!object.Value.IsDictionary() && !object.Value.IsReference()) {
        result = object.Value;
    }
    Numbers.emplace(ref, result);
    return result;
}

void TCopier::Drain() {
    while (!Work.empty()) {
        TPending next = std::move(Work.front());
        Work.pop_front();
        if (next.AsText) {
            WriteText(next.Object, next.Text, next.Target);
        } else {
            WriteOne(std::move(next.Object), next.Target);
        }
    }
}

void TCopier::WriteOne(TObject object, TRef target) {
    // Overrides are applied while the value is still the source's, so references inside a
    // replacement are renumbered by the conversion that follows.
    if (auto overrides = Overrides.find(object.Ref);
        overrides != Overrides.end() && object.Value.IsDictionary()) {
        for (auto& [key, value] : overrides->second) {
            if (value.IsNull()) {
                object.Value.EditDict().Remove(key);
            } else {
                object.Value.EditDict().Set(key, value);
            }
        }
    }
    if (!object.IsStream) {
        Writer.Write(target, Convert(object.Value));
        return;
    }
    TDictionary dictionary = object.Value.IsDictionary() ? object.Value.Dict() : TDictionary{};
    dictionary.Remove("Length"); // the writer's
    // Convert gives back a dictionary for a dictionary, even an empty one, which is what EditDict
    // below relies on.
    TValue converted = Convert(TValue::Dictionary(std::move(dictionary)));
    std::string data;
    Source.RawData(object, data);
    Writer.WriteStream(target, std::move(converted.EditDict()), data);
}

void TCopier::WriteText(const TObject& object, TValueText& text, TRef target) {
    auto convert = [this](TRef ref) { return ConvertReference(ref); };
    std::string out;
    if (!object.IsStream) {
        AppendWithReferences(text, convert, out);
        Writer.WriteText(target, out);
        return;
    }
    RemoveLength(text); // the writer's
    AppendWithReferences(text, convert, out);
    // Whether the copy has a /Filter or /DecodeParms: one that is a reference to nothing is
    // left out of it. Each reference is converted once; asked again, it answers the same.
    auto has = [&](std::string_view key) {
        const TValue& value = object.Value.Get(key);
        return value.IsReference() ? !ConvertReference(value.Ref()).IsNull() : !value.IsNull();
    };
    const bool encoded = has("Filter") || has("DecodeParms");
    std::string data;
    Source.RawData(object, data);
    std::string_view entries(out);
    Writer.WriteStreamText(target, entries.substr(2, entries.size() - 4), encoded, data);
}

} // namespace quorvix
