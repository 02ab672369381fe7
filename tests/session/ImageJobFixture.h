// A job session's image job on the fake board, as a front end runs it: the SDK made and found
// through no registry, the image "abc" in slot 3 with the system data, the board's identity
// record a pattern with a station's MAC; the job's record lines read back.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "session/JobSession.h"
#include "tests/support/FlashFixture.h"
#include "tests/support/SdkRegistry.h"

namespace veldmark::test {

class ImageJobFixture : public FlashFixture {
  protected:
    ImageJobFixture() {
        device.Restart();
        MakeSdk(sdk);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            request.addressTexts[slot] = kImageSlots[slot].defaultAddress;
        }
        request.fileTexts[2] = File("abc.img", {'a', 'b', 'c'});
        request.options.slotEnabled[2] = true;
        request.options.writeSystemData = true;
        SetMacFirstByte(0x02);
    }

    // The identity record's pattern with this first byte of its MAC (0x02: a station's).
    void SetMacFirstByte(std::uint8_t first) {
        auto identity = Pattern(256, 71);
        identity[32] = first;
        std::copy(identity.begin(), identity.end(), device.spi.begin() + 0xFC00);
    }

    // Every line of the job record at settings.path.
    std::vector<nlohmann::json> RecordLines() const {
        std::istringstream lines(ReadText(settings.path));
        std::vector<nlohmann::json> records;
        for (std::string line; std::getline(lines, line);) {
            records.push_back(nlohmann::json::parse(line));
        }
        return records;
    }
    nlohmann::json LastRecord() const {
        const auto records = RecordLines();
        return records.empty() ? nlohmann::json() : records.back();
    }

    SdkRegistry noRegistry{"/nonexistent"};
    std::filesystem::path sdk = dir / "sdk";
    ExecuteRequest request;
    JobRecordSettings settings{"veldmark-cli", "9.9.9", "", {}};
    std::vector<std::string> failures;
};

}  // namespace veldmark::test
