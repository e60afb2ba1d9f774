#include "quorvix/copier.h"

#include "quorvix.h"
#include "quorvix/error.h"

#include <qpdf/Pipeline.hh>

namespace quorvix::qpdf_model {
namespace {

// Writes a source stream's raw data (decrypted, still filtered) into the target when the target
// is written. A source stream whose data cannot be read fails the writing.
class TSourceStreamData : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit TSourceStreamData(QPDFObjectHandle stream)
        : QPDFObjectHandle::StreamDataProvider(true), Stream(std::move(stream)) {}

    bool provideStreamData(QPDFObjGen const&, Pipeline* pipeline, bool suppressWarnings,
                           bool willRetry) override {
        bool filtered = false;
        if (!Stream.pipeStreamData(pipeline, &filtered, 0, qpdf_dl_none, suppressWarnings,
                                   willRetry)) {
            throw TQuorvixError(QUORVIX_E_DAMAGED);
        }
        return true;
    }

private:
    QPDFObjectHandle Stream;
};

// Returns a new object of the same scalar value, owned by no document.
QPDFObjectHandle CopyScalar(QPDFObjectHandle value) {
    if (value.isInteger()) {
        return QPDFObjectHandle::newInteger(value.getIntValue());
    }
    if (value.isReal()) {
        return QPDFObjectHandle::newReal(value.getRealValue());
    }
    if (value.isName()) {
        return QPDFObjectHandle::newName(value.getName());
    }
    if (value.isString()) {
        return QPDFObjectHandle::newString(value.getStringValue());
    }
    if (value.isBool()) {
        return QPDFObjectHandle::newBool(value.getBoolValue());
    }
    return QPDFObjectHandle::newNull();
}

bool IsPageOrTreeNode(QPDFObjectHandle object) {
    if (!object.isDictionary()) {
        return false;
    }
    QPDFObjectHandle type = object.getKey("/Type");
    return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
}

} // namespace

TObjectCopier::TObjectCopier(QPDF& target) : Target(target) {}

void TObjectCopier::MapPage(QPDFObjGen sourcePage, QPDFObjectHandle targetPage) {
    Pages[sourcePage] = targetPage;
}

QPDFObjectHandle TObjectCopier::TargetPage(QPDFObjectHandle sourcePage) const {
    if (sourcePage.isIndirect()) {
        auto it = Pages.find(sourcePage.getObjGen());
        if (it != Pages.end()) {
            return it->second;
        }
    }
    return QPDFObjectHandle::newNull();
}

void TObjectCopier::OverrideKey(QPDFObjGen owner, const std::string& key,
                                QPDFObjectHandle replacement) {
    Overrides[owner][key] = replacement;
}

QPDFObjectHandle TObjectCopier::Copy(QPDFObjectHandle value) {
    QPDFObjectHandle result = Convert(value, false);
    Drain();
    return result;
}

QPDFObjectHandle TObjectCopier::Convert(QPDFObjectHandle value, bool shareScalar) {
    if (value.isIndirect()) {
        QPDFObjGen og = value.getObjGen();
        if (auto page = Pages.find(og); page != Pages.end()) {
            return page->second;
        }
        if (auto copy = Copies.find(og); copy != Copies.end()) {
            return copy->second;
        }
        QPDFObjectHandle copy;
        if (value.isStream()) {
            copy = Target.newStream();
            Work.push_back(TPending{value, copy});
        } else if (IsPageOrTreeNode(value)) {
            copy = QPDFObjectHandle::newNull();
        } else if (value.isDictionary()) {
            copy = Target.makeIndirectObject(QPDFObjectHandle::newDictionary());
            Work.push_back(TPending{value, copy});
        } else if (value.isArray()) {
            copy = Target.makeIndirectObject(QPDFObjectHandle::newArray());
            Work.push_back(TPending{value, copy});
        } else if (value.isNull()) {
            copy = QPDFObjectHandle::newNull();
        } else {
            copy = CopyScalar(value); // an indirect number, string, name or boolean
        }
        Copies.emplace(og, copy);
        return copy;
    }
    if (value.isDictionary()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
        Work.push_back(TPending{value, copy});
        return copy;
    }
    if (value.isArray()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newArray();
        Work.push_back(TPending{value, copy});
        return copy;
    }
    // A direct number, name, string or boolean inside a copied dictionary or array is the
    // source's own: values never change, and qpdf's writer takes direct objects of another
    // document as they are. Most of what a page's fonts and resources hold is such values.
    return shareScalar ? value : CopyScalar(value);
}

void TObjectCopier::FillDictionary(QPDFObjectHandle source, QPDFObjectHandle target,
                                   bool isStreamDict,
                                   const std::map<std::string, QPDFObjectHandle>* overrides) {
    for (auto& [key, value] : source.ditems()) {
        if (isStreamDict && key == "/Length") {
            continue; // the writer sets it
        }
        QPDFObjectHandle item = value;
        if (overrides != nullptr) {
            if (auto it = overrides->find(key); it != overrides->end()) {
                item = it->second;
            }
        }
        QPDFObjectHandle copy = Convert(item, true);
        if (!copy.isNull()) {
            target.replaceKey(key, copy);
        }
    }
    if (overrides != nullptr) {
        for (auto [key, value] : *overrides) {
            if (!source.hasKey(key) && !value.isNull()) {
                target.replaceKey(key, Convert(value, true));
            }
        }
    }
}

QPDFObjectHandle TObjectCopier::FilledAs(QPDFObjectHandle target, QPDFObjectHandle filled) {
    // qpdf lets no object of another document into an indirect object of the target, but takes
    // it inside a direct one: an indirect copy is filled as a direct object, which then becomes
    // the indirect object's value.
    if (!target.isIndirect()) {
        return target;
    }
    Filled.push_back(TFilled{target.getObjGen(), filled});
    return filled;
}

void TObjectCopier::FillStream(QPDFObjectHandle source, QPDFObjectHandle target) {
    auto overrides = Overrides.find(source.getObjGen());
    // Filled as a direct dictionary, as FilledAs fills: the stream's own belongs to the target.
    QPDFObjectHandle targetDict = QPDFObjectHandle::newDictionary();
    FillDictionary(source.getDict(), targetDict, true,
                   overrides == Overrides.end() ? nullptr : &overrides->second);
    // The stream sets these two again as its own; they must not be the source's.
    QPDFObjectHandle filter = targetDict.getKey("/Filter");
    QPDFObjectHandle parameters = targetDict.getKey("/DecodeParms");
    if (filter.isScalar()) {
        filter = CopyScalar(filter);
    }
    if (parameters.isScalar()) {
        parameters = CopyScalar(parameters);
    }
    target.replaceDict(targetDict);
    target.replaceStreamData(std::make_shared<TSourceStreamData>(source), filter, parameters);
    if (!filter.isNull()) {
        // Already filtered data is written as it is: left to itself the writer first tries to
        // recompress it and, for filters it cannot decode (JPEG and the like), reads it twice.
        target.setFilterOnWrite(false);
    }
}

void TObjectCopier::Drain() {
    while (!Work.empty()) {
        TPending next = Work.back();
        Work.pop_back();
        if (next.Source.isStream()) {
            FillStream(next.Source, next.Target);
        } else if (next.Source.isDictionary()) {
            const std::map<std::string, QPDFObjectHandle>* overrides = nullptr;
            if (next.Source.isIndirect()) {
                if (auto it = Overrides.find(next.Source.getObjGen()); it != Overrides.end()) {
                    overrides = &it->second;
                }
            }
            FillDictionary(next.Source, FilledAs(next.Target, QPDFObjectHandle::newDictionary()),
                           false, overrides);
        } else {
            QPDFObjectHandle target = FilledAs(next.Target, QPDFObjectHandle::newArray());
            for (auto& item : next.Source.aitems()) {
                target.appendItem(Convert(item, true));
            }
        }
    }
    for (TFilled& filled : Filled) {
        Target.replaceObject(filled.Object, filled.Value);
    }
    Filled.clear();
}

} // namespace quorvix::qpdf_model
