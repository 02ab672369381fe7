// tq5bench demo: everything a newcomer needs in one folder, made only where it is missing.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "job/ImageSlot.h"
#include "job/SdkFiles.h"
#include "platform/PathLimits.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tools/tq5bench/Commands.h"
#include "ui/settings/SettingsFile.h"

namespace veldmark::bench {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDemoUsage = R"(Usage: tq5bench demo --dir DIR

Makes a demo in DIR, each part only when it is missing, so that nothing changed there is ever
overwritten:
  sdk/, registry.reg   a demo SDK and the registry file naming it (as 'tq5bench sdk')
  bench/               two boards, set up (as 'tq5bench create --boards 2 --set-up')
  images/              one small sample image per slot
  Veldmark.ini         the window's settings naming the five images
Start veldmark in DIR with TQ5LINK_BENCH=DIR/bench and VELDMARK_REGISTRY=DIR/registry.reg:
tick a slot, press the execute button, and the job runs to its end.
)";

// One sample per slot, small enough to stay inside its slot's area.
struct SampleImage {
    const char* name;
    std::size_t size;
};
// Indexed by slot: CreateDemo uses the same index for the file name, the settings entry and the
// seed, so the order here is the slot order.
constexpr SampleImage kSamples[kSlotCount] = {{"u-boot.bin", 0x30000},
                                              {"uImage", 0x120000},
                                              {"rootfs.cramfs", 0x200000},
                                              {"shboot.bin", 0x8000},
                                              {"tq5locre.bin", 0x10000}};

// The bytes are repeatable, and the slot number as seed makes each image differ. The i / 1021 term
// shifts the pattern every 1021 bytes, so neighbouring blocks are not copies. The remainder keeps
// values from 0 to 250, so 0xFF, the erased value, does not occur. With seed 1, byte 10 is (370 +
// 11 + 0) % 251 = 130.
bool WriteSample(const fs::path& file, std::size_t size, unsigned seed) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 37 + seed * 11 + i / 1021) % 251);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Whether the registry names the demo's SDK already: the stand-in's file exists, or this
// system's own registry holds the folder.
bool SdkRecorded(const fs::path& registryFile, const fs::path& sdk) {
    if (!platform::kSystemRegistry) {
        return fs::exists(registryFile);
    }
    const auto key =
        platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, sdk::kPathKey);
    char path[kMaxPath];
    // The order matters: path holds text only after QueryString has succeeded, and the comparison
    // comes last. It expects the trailing separator that CreateDemoSdk adds before storing. A
    // deleted SDK folder counts as not recorded, so it is made again.
    return fs::exists(sdk) && key && key->QueryString(sdk::kPathValue, path, sizeof path) &&
           path == platform::Utf8FromPath(sdk) + platform::kPathSeparator;
}

}  // namespace

// Each part has its own existence check, so a run that stopped halfway can be repeated and goes on
// with what is missing. The first failure ends the run and leaves the parts made so far.
int CreateDemo(const Arguments& args) {
    if (IsHelp(args)) {
        std::cout << kDemoUsage;
        return 0;
    }
    if (args.size() != 2 || args[0] != "--dir" || args[1].empty()) {
        return UsageError("demo takes --dir DIR (see 'tq5bench demo --help')");
    }
    // Made absolute because these paths are stored in the registry and the settings, where they
    // must hold whatever folder a program starts in.
    const fs::path dir = fs::absolute(platform::PathFromUtf8(args[1]));
    std::error_code error;
    // Making the images folder makes DIR too, which the later steps write into.
    fs::create_directories(dir / "images", error);
    if (error) {
        return Fail(platform::Utf8FromPath(dir) + ": " + error.message());
    }
    const fs::path registry = dir / "registry.reg";
    // The command called prints its own error, so a failure here just ends with 1.
    if (!SdkRecorded(registry, dir / "sdk") &&
        CreateDemoSdk({"--sdk", platform::Utf8FromPath(dir / "sdk"), "--registry",
                       platform::Utf8FromPath(registry)}) != 0) {
        return 1;
    }
    // The folder's presence alone decides: boards missing from an existing bench are not added.
    if (!fs::exists(dir / "bench") && CreateBench({"--bench", platform::Utf8FromPath(dir / "bench"),
                                                   "--boards", "2", "--set-up"}) != 0) {
        return 1;
    }
    SlotFileNames names;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const fs::path image = dir / "images" / kSamples[slot].name;
        // Recorded before the existence check, so the settings name all five images even when some
        // were there already.
        names[static_cast<std::size_t>(slot)] = platform::Utf8FromPath(image);
        if (fs::exists(image)) {
            continue;
        }
        if (!WriteSample(image, kSamples[slot].size, static_cast<unsigned>(slot))) {
            return Fail("cannot write " + platform::Utf8FromPath(image));
        }
        std::cout << "image " << platform::Utf8FromPath(image) << " (" << kSamples[slot].size
                  << " bytes, slot " << slot + 1 << ")\n";
    }
    const fs::path settings = dir / kSettingsFileName;
    if (!fs::exists(settings)) {
        WriteSettings(platform::Utf8FromPath(settings), names);
        // Success is judged by whether the file now exists.
        if (!fs::exists(settings)) {
            return Fail("cannot write " + platform::Utf8FromPath(settings));
        }
        std::cout << "settings " << platform::Utf8FromPath(settings) << " (the five images)\n";
    }
    return 0;
}

}  // namespace veldmark::bench
