// The ".reg" reader on any bytes: no crash, no read out of bounds, and a key found is one the
// reader reports values for consistently.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using veldmark::platform::RegistryData;
    const auto registry =
        RegistryData::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!registry) {
        return 0;
    }
    for (const char* key : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV",
                            "HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV\\Tq515",
                            "HKEY_LOCAL_MACHINE", "hkey_current_user\\a\\b"}) {
        const auto* values = registry->ValuesOf(key);
        if (values != nullptr && !registry->HasKey(key)) {
            __builtin_trap();  // values of a key that does not exist
        }
        if (values != nullptr) {
            for (const auto& [name, value] : *values) {
                volatile std::size_t sink = name.size() + value.data.size();
                (void)sink;
            }
        }
    }
    return 0;
}
