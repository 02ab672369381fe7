#include "platform/SharedLibrary.h"

#include <windows.h>

#include "platform/windows/Wide.h"

namespace veldmark::platform {

Result<std::unique_ptr<SharedLibrary>> SharedLibrary::Load(const std::string& path,
                                                           Lifetime lifetime) {
    // The current folder leaves the search: a library planted there is never loaded. The
    // program's folder, the system folders and PATH stay, as the system searches them.
    SetDllDirectoryW(L"");
    const std::wstring wide = WideFromUtf8(path);
    const bool named = path.find_first_of("\\/") == std::string::npos;
    // A path's own folder is searched for the libraries it needs in turn.
    HMODULE module =
        LoadLibraryExW(wide.c_str(), nullptr, named ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        return Failure{SystemErrorText(GetLastError())};
    }
    if (lifetime == Lifetime::Process) {
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(module), &pinned);
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(module));
}

SharedLibrary::~SharedLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

Result<void*> SharedLibrary::Find(const char* name) const {
    const FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (symbol == nullptr) {
        return Failure{SystemErrorText(GetLastError())};
    }
    return reinterpret_cast<void*>(symbol);
}

std::string SharedLibraryFileName(const std::string& name, int) {
    return "lib" + name + ".dll";
}

}  // namespace veldmark::platform
