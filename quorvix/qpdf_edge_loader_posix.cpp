// qpdf's edge loaded from its module the first time it is needed (Linux): the module is
// QUORVIX_QPDF_MODULE ("quorvix/libQuorvix-qpdf.so.0", a folder of its own outside the loader's
// search path) under the directory that this library itself was loaded from, by its absolute
// path; never from the current directory or a search path of the environment.
#include "quorvix/qpdf_edge.h"

#include <dlfcn.h>
#include <string>

namespace quorvix {
namespace {

using TFactory = TQpdfEdge* (*)(const char*);

// The module's path under this library's directory; empty when the library's own path is not
// absolute.
std::string ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QpdfEdge), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    if (self.empty() || self.front() != '/' || slash == std::string::npos) {
        return {};
    }
    return self.substr(0, slash + 1) + QUORVIX_QPDF_MODULE;
}

TQpdfEdge* Load() noexcept {
    try {
        std::string path = ModulePath();
        if (path.empty()) {
            return nullptr;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            return nullptr;
        }
        auto factory = reinterpret_cast<TFactory>(dlsym(module, QUORVIX_QPDF_EDGE_FACTORY));
        TQpdfEdge* edge = factory == nullptr ? nullptr : factory(QUORVIX_QPDF_EDGE_BUILD);
        if (edge == nullptr) {
            dlclose(module); // not this build's module
        }
        return edge; // kept loaded to the end of the process
    } catch (...) {
        return nullptr; // out of memory for the path
    }
}

} // namespace

TQpdfEdge* QpdfEdge() noexcept {
    static TQpdfEdge* const edge = Load();
    return edge;
}

} // namespace quorvix
