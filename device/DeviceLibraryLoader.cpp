/*
 * Turns a library name or path into a DeviceLibrary whose calls go straight through function
 * pointers found at run time. LoadDeviceLibrary fills the error with the name and a description of
 * the search, loads the library, wraps it in a DynamicDeviceLibrary and resolves its functions
 * before handing the object out. A caller therefore gets either an object with all its pointers
 * set or null, and the forwarding methods need no null checks of their own. DeviceLibraryToLoad
 * supplies the name when the caller gives none.
 */
#include "device/DeviceLibraryLoader.h"

#include "device/tq5link.h"
#include "platform/Paths.h"
#include "platform/SharedLibrary.h"

namespace veldmark::device {

namespace {

// The library's functions, resolved once; the object keeps the library loaded while it lives.
class DynamicDeviceLibrary final : public DeviceLibrary {
  public:
    // Takes over the loaded library but looks nothing up yet. Until ResolveAll has returned true
    // the pointers are null and no forwarding method may be called.
    explicit DynamicDeviceLibrary(std::unique_ptr<platform::SharedLibrary> library)
        : library_(std::move(library)) {}

    // False with the missing function's name when the library lacks one. The number after each
    // name is the bytes of its arguments, which a __stdcall export's decorated name carries.
    bool ResolveAll(DeviceLibraryLoadError& error) {
        // The chain stops at the first function that is missing, so the error names the first one
        // in this order and the later pointers stay null. Each argument counts as 4 bytes:
        // fmReadDataBuffer takes a handle, a buffer, an address and a count, which makes 16. A
        // wrong number here only matters for a library that exports decorated names.
        return Resolve(enum_, "EnumAttachIPDev", 4, error) &&
               Resolve(open_, "OpenIPDev", 8, error) && Resolve(close_, "CloseIPDev", 4, error) &&
               Resolve(read_, "fmReadDataBuffer", 16, error) &&
               Resolve(write_, "fmWriteDataBuffer", 16, error) &&
               Resolve(erase_, "fmSectorErase", 8, error) &&
               Resolve(program_, "fmWriteProgram", 8, error) &&
               Resolve(spiOpen_, "SPIFLASH_open", 4, error) &&
               Resolve(spiRead_, "SPIFLASH_read_data", 16, error) &&
               Resolve(spiPage_, "SPIFLASH_page_program", 16, error) &&
               Resolve(spiBlock_, "SPIFLASH_block_erase", 8, error) &&
               Resolve(spiSector_, "SPIFLASH_sector_erase", 8, error) &&
               Resolve(spiClose_, "SPIFLASH_close", 4, error) &&
               Resolve(time_, "IPTimeToFileTime", 8, error);
    }

    std::int32_t EnumAttachIPDev(std::int32_t table[kMaxBoards]) override { return enum_(table); }
    DeviceHandle OpenIPDev(std::int32_t board, std::int32_t reserved) override {
        return open_(board, reserved);
    }
    std::int32_t CloseIPDev(DeviceHandle h) override { return close_(h); }
    std::int32_t fmReadDataBuffer(DeviceHandle h, void* buf, std::uint32_t addr,
                                  std::uint32_t words) override {
        return read_(h, buf, addr, words);
    }
    std::int32_t fmWriteDataBuffer(DeviceHandle h, const void* buf, std::uint32_t addr,
                                   std::uint32_t words) override {
        return write_(h, buf, addr, words);
    }
    std::int32_t fmSectorErase(DeviceHandle h, std::uint32_t addr) override {
        return erase_(h, addr);
    }
    std::int32_t fmWriteProgram(DeviceHandle h, const char* path) override {
        // The library takes a file name in the system's narrow encoding; one that cannot be
        // spelt there is a file it cannot open.
        const auto narrow = platform::SystemNarrowFromUtf8(path != nullptr ? path : "");
        // narrow owns the text and lives until the return, so the pointer is valid for the whole
        // call. A null path ends up as the empty name too.
        return program_(h, narrow ? narrow->c_str() : "");
    }
    std::int32_t SPIFLASH_open(DeviceHandle h) override { return spiOpen_(h); }
    std::int32_t SPIFLASH_read_data(DeviceHandle h, std::uint32_t addr, void* buf,
                                    std::uint32_t bytes) override {
        return spiRead_(h, addr, buf, bytes);
    }
    std::int32_t SPIFLASH_page_program(DeviceHandle h, std::uint32_t addr, const void* buf,
                                       std::uint32_t bytes) override {
        return spiPage_(h, addr, buf, bytes);
    }
    std::int32_t SPIFLASH_block_erase(DeviceHandle h, std::uint32_t addr) override {
        return spiBlock_(h, addr);
    }
    std::int32_t SPIFLASH_sector_erase(DeviceHandle h, std::uint32_t addr) override {
        return spiSector_(h, addr);
    }
    std::int32_t SPIFLASH_close(DeviceHandle h) override { return spiClose_(h); }
    std::int32_t IPTimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) override {
        return time_(time, out);
    }

  private:
    // The plain name first; then the decorated forms a 32-bit __stdcall export has when the
    // library was linked without a .def file: "_Name@N" (Microsoft's tools), "Name@N" (GNU's).
    template <typename Function>
    bool Resolve(Function*& target, const char* name, int argumentBytes,
                 DeviceLibraryLoadError& error) {
        // OpenIPDev with 8 argument bytes is tried as "OpenIPDev", then "_OpenIPDev@8", then
        // "OpenIPDev@8", and the first one found wins.
        const std::string decorated = std::string(name) + '@' + std::to_string(argumentBytes);
        for (const std::string& candidate : {std::string(name), '_' + decorated, decorated}) {
            const auto symbol = library_->Find(candidate.c_str());
            if (symbol) {
                // The lookup yields a bare address, so nothing checks the signature here. The type
                // comes from the member that target refers to, and the export must really match
                // it.
                target = reinterpret_cast<Function*>(*symbol);
                return true;
            }
            if (error.detail.empty()) {
                error.detail = symbol.reason();
            }
        }
        // The plain name is reported, whichever spellings were tried.
        error.missingFunction = name;
        return false;
    }

    // Must stay alive as long as the pointers below are used, since they point into the loaded
    // library.
    std::unique_ptr<platform::SharedLibrary> library_;
    // decltype takes the argument types and calling convention from the function's declaration
    // without using the function itself, so the program needs no link to the library. If a
    // declaration changes, the forwarding call above is checked against it at compile time.
    decltype(&::EnumAttachIPDev) enum_ = nullptr;
    decltype(&::OpenIPDev) open_ = nullptr;
    decltype(&::CloseIPDev) close_ = nullptr;
    decltype(&::fmReadDataBuffer) read_ = nullptr;
    decltype(&::fmWriteDataBuffer) write_ = nullptr;
    decltype(&::fmSectorErase) erase_ = nullptr;
    decltype(&::fmWriteProgram) program_ = nullptr;
    decltype(&::SPIFLASH_open) spiOpen_ = nullptr;
    decltype(&::SPIFLASH_read_data) spiRead_ = nullptr;
    decltype(&::SPIFLASH_page_program) spiPage_ = nullptr;
    decltype(&::SPIFLASH_block_erase) spiBlock_ = nullptr;
    decltype(&::SPIFLASH_sector_erase) spiSector_ = nullptr;
    decltype(&::SPIFLASH_close) spiClose_ = nullptr;
    decltype(&::IPTimeToFileTime) time_ = nullptr;
};

std::string DescribeSearch(const std::string& nameOrPath) {
    // Compares the text, not the pointers. Only the bare default name gets the description of the
    // system's search; a path built from the simulator folder differs from it and is reported as
    // it stands.
    if (nameOrPath != kDeviceLibraryName) {
        return "the board library was taken from " + nameOrPath +
               (platform::GetEnv(kSimulatorFolderVariable)
                    ? std::string(" (") + kSimulatorFolderVariable + " names its folder)"
                    : std::string());
    }
#ifdef _WIN32
    return std::string(kDeviceLibraryName) +
           " was searched in the program's folder, the system folders and the folders of "
           "PATH; " +
           kSimulatorFolderVariable + " names the simulated library's folder instead";
#else
    return std::string(kDeviceLibraryName) +
           " was searched in the program's library folder (its RPATH), LD_LIBRARY_PATH and the "
           "system's library folders; " +
           kSimulatorFolderVariable + " names the simulated library's folder instead";
#endif
}

}  // namespace

std::string DeviceLibraryToLoad() {
    // On Linux a folder of /opt/sim gives /opt/sim/libtq5link.so. Whether the file exists is not
    // checked here; a wrong folder shows up as a load failure.
    if (const auto folder = platform::GetEnv(kSimulatorFolderVariable)) {
        return platform::Utf8FromPath(platform::PathFromUtf8(*folder) / kDeviceLibraryName);
    }
    return kDeviceLibraryName;
}

std::unique_ptr<DeviceLibrary> LoadDeviceLibrary(DeviceLibraryLoadError& error,
                                                 const std::string& nameOrPath) {
    // The values follow the order of the struct's fields, so reordering those breaks this line.
    // Replacing the whole struct also clears what an earlier attempt left, which Resolve relies on
    // because it writes detail only while that is empty. The error is filled on success too, so
    // the null return is what tells failure.
    error = DeviceLibraryLoadError{nameOrPath, {}, {}, DescribeSearch(nameOrPath)};
    auto shared = platform::SharedLibrary::Load(nameOrPath);
    if (!shared) {
        // missingFunction stays empty, which tells this case from a library that loaded but lacks
        // a function.
        error.detail = shared.reason();
        return nullptr;
    }
    auto library = std::make_unique<DynamicDeviceLibrary>(std::move(*shared));
    // Returning here destroys the wrapper and the library it owns, so no half-resolved object gets
    // out.
    if (!library->ResolveAll(error)) {
        return nullptr;
    }
    return library;
}

}  // namespace veldmark::device
