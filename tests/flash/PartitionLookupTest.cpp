/*
 * Checks the search for the partition record named "sys" in NOR flash. Each test puts a name into
 * the record's place in the fake device, runs FindSystemPartition and counts the flash reads it
 * took. A wrong name is read again up to 16 times, while a failed read ends the search at once.
 */
#include "flash/PartitionLookup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/FakeDevice.h"

namespace veldmark {
namespace {

void PutName(test::FakeDevice& device, const char* name, std::size_t length) {
    std::uint8_t* record = device.nor.data() + layout::kPartitionInfoAddress;
    // The 0xEE fill removes the name before it, so a missing terminator is not made good by
    // leftover zeros.
    std::memset(record + PartitionInfo::kNameOffset, 0xEE, PartitionInfo::kNameSize);
    std::memcpy(record + PartitionInfo::kNameOffset, name, length);
}

class PartitionLookup : public ::testing::Test {
  protected:
    PartitionLookup() { handle = device.OpenIPDev(1, 0); }
    std::size_t Reads() const { return device.CallsOf("fmReadDataBuffer").size(); }

    test::FakeDevice device;
    device::DeviceHandle handle = 0;
    PartitionInfo info;
};

TEST_F(PartitionLookup, FindsSysUpToItsTerminatorWithBytesAfterIt) {
    PutName(device, "sys\0junk", 8);
    // Little-endian, so the byte at offset 2 gives bits 16 to 23: 0x10 becomes 0x100000. The mask
    // below drops the bytes this test does not set.
    device.nor[layout::kPartitionInfoAddress + PartitionInfo::kStartOffset + 2] = 0x10;
    EXPECT_EQ(FindSystemPartition(device, handle, info), 0);
    EXPECT_EQ(Reads(), 1u);
    EXPECT_EQ(info.start() & 0x00FF0000u, 0x100000u);
    const auto call = device.CallsOf("fmReadDataBuffer").front();
    EXPECT_EQ(call.address, 0x70000u);
    EXPECT_EQ(call.length, 44u);
}

TEST_F(PartitionLookup, OtherNamesAreReadSixteenTimesThenRefused) {
    // Case counts, and neither a longer name nor a mere beginning of "sys" may match.
    for (const char* name : {"SYS", "sys1", "sy"}) {
        device.calls.clear();
        PutName(device, name, std::strlen(name) + 1);
        EXPECT_EQ(FindSystemPartition(device, handle, info), -1) << name;
        EXPECT_EQ(Reads(), 16u) << name;
    }
    PutName(device, "sysXXXXXXXXXXXXX", 16);  // no terminator within the field
    EXPECT_EQ(FindSystemPartition(device, handle, info), -1);
}

TEST_F(PartitionLookup, AFailedReadEndsAtOnceAndALateMatchIsTaken) {
    device.FailCall("fmReadDataBuffer", 1);
    EXPECT_EQ(FindSystemPartition(device, handle, info), -1);
    EXPECT_EQ(Reads(), 1u);

    device.calls.clear();
    PutName(device, "boot", 5);
    // Runs after each device call. The second read still delivers "boot"; the record changes
    // behind it, so the third read is the first to see "sys".
    device.afterCall = [this](const test::DeviceCall& call) {
        if (call.operation == "fmReadDataBuffer" && Reads() == 2) {
            PutName(device, "sys", 4);
            device.nor[layout::kPartitionInfoAddress + PartitionInfo::kBlockSizeOffset + 1] = 0x08;
        }
    };
    EXPECT_EQ(FindSystemPartition(device, handle, info), 0);
    EXPECT_EQ(Reads(), 3u);
    EXPECT_EQ(info.blockSize() & 0xFF00u, 0x0800u) << "the third read's content";
}

}  // namespace
}  // namespace veldmark
