#include "device/DeviceLibraryLoader.h"

#include <dlfcn.h>

#include "device/tq5link.h"

namespace veldmark::device {

namespace {

class SharedObject {
  public:
    explicit SharedObject(void* handle) : handle_(handle) {}
    ~SharedObject() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    void* handle() const { return handle_; }

  private:
    void* handle_;
};

std::string LastLoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "";
}

// The library's functions, resolved once; the object keeps the library loaded while it lives.
class DynamicDeviceLibrary final : public DeviceLibrary {
  public:
    explicit DynamicDeviceLibrary(std::unique_ptr<SharedObject> object)
        : object_(std::move(object)) {}

    // False with the missing function's name when the library lacks one.
    bool ResolveAll(DeviceLibraryLoadError& error) {
        return Resolve(enum_, "EnumAttachIPDev", error) && Resolve(open_, "OpenIPDev", error) &&
               Resolve(close_, "CloseIPDev", error) && Resolve(read_, "fmReadDataBuffer", error) &&
               Resolve(write_, "fmWriteDataBuffer", error) &&
               Resolve(erase_, "fmSectorErase", error) &&
               Resolve(program_, "fmWriteProgram", error) &&
               Resolve(spiOpen_, "SPIFLASH_open", error) &&
               Resolve(spiRead_, "SPIFLASH_read_data", error) &&
               Resolve(spiPage_, "SPIFLASH_page_program", error) &&
               Resolve(spiBlock_, "SPIFLASH_block_erase", error) &&
               Resolve(spiSector_, "SPIFLASH_sector_erase", error) &&
               Resolve(spiClose_, "SPIFLASH_close", error) &&
               Resolve(time_, "IPTimeToFileTime", error);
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
        return program_(h, path);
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
    template <typename Function>
    bool Resolve(Function*& target, const char* name, DeviceLibraryLoadError& error) {
        dlerror();
        void* symbol = dlsym(object_->handle(), name);
        if (symbol == nullptr) {
            error.missingFunction = name;
            error.detail = LastLoaderError();
            return false;
        }
        target = reinterpret_cast<Function*>(symbol);
        return true;
    }

    std::unique_ptr<SharedObject> object_;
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

}  // namespace

std::unique_ptr<DeviceLibrary> LoadDeviceLibrary(DeviceLibraryLoadError& error,
                                                 const std::string& nameOrPath) {
    error = DeviceLibraryLoadError{nameOrPath, {}, {}};
    dlerror();
    void* handle = dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error.detail = LastLoaderError();
        return nullptr;
    }
    auto library = std::make_unique<DynamicDeviceLibrary>(std::make_unique<SharedObject>(handle));
    if (!library->ResolveAll(error)) {
        return nullptr;
    }
    return library;
}

}  // namespace veldmark::device
