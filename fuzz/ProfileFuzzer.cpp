// The profile reader and writer on any file: reading never crashes, and a value written is the
// value read back, whatever else the file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ProfileFile.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path = [] {
        char pattern[] = "/tmp/veldmark-profile-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) {
            close(fd);
        }
        return std::string(pattern);
    }();
    // The fuzzer ends by exit(): the scratch file goes with it.
    static const bool removedAtExit = std::atexit([] { ::unlink(ScratchFile().c_str()); }) == 0;
    (void)removedAtExit;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldmark::platform;
    const std::string& path = ScratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    char buffer[256];
    for (const char* section : {"BIN1", "BIN2", "BIN3", "BIN4", "BIN5"}) {
        const std::size_t length =
            GetPrivateProfileString(section, "file", "", buffer, sizeof buffer, path);
        if (length >= sizeof buffer || buffer[length] != '\0') {
            __builtin_trap();
        }
    }
    const std::string value = "/images/" + std::to_string(size) + ".bin";
    if (WritePrivateProfileString("BIN3", "file", value, path)) {
        const std::size_t length =
            GetPrivateProfileString("bin3", "FILE", "", buffer, sizeof buffer, path);
        if (std::string(buffer, length) != value) {
            __builtin_trap();  // the value written is not the value read back
        }
    }
    return 0;
}
