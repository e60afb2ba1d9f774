#include "quorvix/resources.h"

#include <array>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

namespace quorvix {
namespace {

constexpr std::array<const char*, 7> PrunedCategories = {
    "/Font", "/XObject", "/ExtGState", "/ColorSpace", "/Pattern", "/Shading", "/Properties"};

bool IsPrunedCategory(const std::string& key) {
    for (const char* category : PrunedCategories) {
        if (key == category) {
            return true;
        }
    }
    return false;
}

bool IsForm(QPDFObjectHandle object) {
    return object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Form");
}

QPDFObjectHandle Filter(QPDFObjectHandle resources, const std::set<std::string>& names) {
    QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
    for (auto& [key, value] : resources.ditems()) {
        if (!IsPrunedCategory(key) || !value.isDictionary()) {
            result.replaceKey(key, value);
            continue;
        }
        // Only the entries used are looked at: asking for all of them (ditems) would resolve
        // every font, image and form of a shared dictionary.
        QPDFObjectHandle kept = QPDFObjectHandle::newDictionary();
        for (const std::string& name : names) {
            if (value.hasKey(name)) {
                kept.replaceKey(name, value.getKey(name));
            }
        }
        if (!kept.getKeys().empty()) {
            result.replaceKey(key, kept);
        }
    }
    return result;
}

} // namespace

std::vector<QPDFObjectHandle> ContentStreams(QPDFObjectHandle contents) {
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream()) {
        streams.push_back(contents);
    } else if (contents.isArray()) {
        for (auto& item : contents.aitems()) {
            if (item.isStream()) {
                streams.push_back(item);
            }
        }
    }
    return streams;
}

TContentUse ScanContent(const std::vector<QPDFObjectHandle>& streams) {
    TContentUse use;
    std::string data;
    try {
        for (auto stream : streams) {
            std::shared_ptr<Buffer> buffer = stream.getStreamData(qpdf_dl_generalized);
            data.append(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
            data += '\n';
        }
    } catch (const std::exception&) {
        return use; // unknown: undecodable data, unsupported filter
    }
    auto input = std::make_shared<BufferInputSource>("content", data);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    int saves = 0;
    for (;;) {
        QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
        QPDFTokenizer::token_type_e type = token.getType();
        if (type == QPDFTokenizer::tt_eof) {
            break;
        }
        if (type == QPDFTokenizer::tt_name) {
            use.Names.insert(token.getValue());
        } else if (type == QPDFTokenizer::tt_word) {
            const std::string& word = token.getValue();
            if (word == "q") {
                ++saves;
            } else if (word == "Q") {
                saves = saves > 0 ? saves - 1 : 0;
            } else if (word == "ID") {
                tokenizer.expectInlineImage(input);
                (void)tokenizer.readToken(input, "content", true);
            }
        }
    }
    use.Known = true;
    use.UnclosedSaves = saves;
    return use;
}

void TResourcePruner::Expand(QPDFObjectHandle resources, TContentUse& use) {
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    QPDFObjectHandle fonts = resources.getKey("/Font");
    std::vector<std::string> todo(use.Names.begin(), use.Names.end());
    std::set<QPDFObjGen> inlined;
    while (!todo.empty() && use.Known) {
        std::string name = todo.back();
        todo.pop_back();
        QPDFObjectHandle font =
            fonts.isDictionary() ? fonts.getKey(name) : QPDFObjectHandle::newNull();
        if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3") &&
            !font.getKey("/Resources").isDictionary()) {
            use.Known = false; // its glyphs draw with resources nobody can tell
            return;
        }
        QPDFObjectHandle xobject =
            xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
        if (!IsForm(xobject)) {
            continue;
        }
        if (xobject.getDict().getKey("/Resources").isDictionary()) {
            QueueForm(xobject);
            continue;
        }
        if (!inlined.insert(xobject.getObjGen()).second) {
            continue;
        }
        TContentUse inner = ScanContent({xobject});
        if (!inner.Known) {
            use.Known = false;
            return;
        }
        for (const auto& innerName : inner.Names) {
            if (use.Names.insert(innerName).second) {
                todo.push_back(innerName);
            }
        }
    }
}

QPDFObjectHandle TResourcePruner::PageResources(QPDFObjectHandle resources, TContentUse use) {
    if (!resources.isDictionary()) {
        return resources;
    }
    if (use.Known) {
        Expand(resources, use);
    }
    DrainForms();
    return use.Known ? Filter(resources, use.Names) : resources;
}

void TResourcePruner::AddForm(QPDFObjectHandle form) {
    QueueForm(form);
    DrainForms();
}

void TResourcePruner::QueueForm(QPDFObjectHandle form) {
    if (IsForm(form) && form.getDict().getKey("/Resources").isDictionary() &&
        FormsSeen.insert(form.getObjGen()).second) {
        Forms.push_back(form);
    }
}

void TResourcePruner::DrainForms() {
    while (!Forms.empty()) {
        QPDFObjectHandle form = Forms.back();
        Forms.pop_back();
        TContentUse use = ScanContent({form});
        QPDFObjectHandle resources = form.getDict().getKey("/Resources");
        if (use.Known) {
            Expand(resources, use);
        }
        if (use.Known) {
            Copier.OverrideKey(form.getObjGen(), "/Resources", Filter(resources, use.Names));
        }
    }
}

} // namespace quorvix
