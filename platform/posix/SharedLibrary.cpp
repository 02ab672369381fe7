#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace veldmark::platform {

namespace {

std::string LoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "";
}

}  // namespace

Result<std::unique_ptr<SharedLibrary>> SharedLibrary::Load(const std::string& path,
                                                           Lifetime lifetime) {
    dlerror();
    // A name without a slash is searched in the RPATH, LD_LIBRARY_PATH and the system's
    // folders; never in the current folder.
    void* handle = dlopen(
        path.c_str(), RTLD_NOW | RTLD_LOCAL | (lifetime == Lifetime::Process ? RTLD_NODELETE : 0));
    if (handle == nullptr) {
        return Failure{LoaderError()};
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
    dlclose(handle_);
}

Result<void*> SharedLibrary::Find(const char* name) const {
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) {
        return Failure{LoaderError()};
    }
    return symbol;
}

std::string SharedLibraryFileName(const std::string& name, int version) {
    return "lib" + name + ".so." + std::to_string(version);
}

}  // namespace veldmark::platform
