/*
 * Cuts the job's SYS file into a chain of blocks and programs them in order from the start of the
 * system partition. WriteSysFile first checks the file and the chain's fit, then gets its memory
 * and reads the whole content, so the flash is not touched before all that has succeeded. Its loop
 * then builds each block in one reused buffer: header, data, check, program call. SysBlockCount
 * must follow the same layout as that loop, since SysChainFits relies on its count. Nothing here
 * erases, so the partition has to be erased beforehand.
 */
#include "flash/SysFileWriter.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "device/FlashGeometry.h"
#include "flash/ReadBack.h"
#include "flash/Sha256.h"
#include "flash/SysFileFormat.h"
#include "flash/WorkBuffer.h"
#include "job/Progress.h"
#include "job/SdkFiles.h"
#include "platform/ByteOrder.h"
#include "platform/File.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

constexpr const char* kSysWriteLabel = "sysﾌｧｲﾙ";

using platform::StoreLe16;
using platform::StoreLe32;

// The file's last-write time in local time as the access library converts it; eight zero bytes
// when the library fails without giving a value.
void FileTimeOf(JobContext& context, const platform::FileInfo& info, std::uint8_t out[8]) {
    std::fill_n(out, sysformat::kFileTimeSize, 0);
    const std::tm& local = info.modifiedLocal;
    // A tm counts years from 1900 and months from 0, so March 2024 comes as 124 and 2 and is
    // passed as 2024 and 3. The day of the week stands before the day of the month, the field
    // order of a Windows SYSTEMTIME.
    const std::uint16_t time[8] = {
        static_cast<std::uint16_t>(local.tm_year + 1900),
        static_cast<std::uint16_t>(local.tm_mon + 1),
        static_cast<std::uint16_t>(local.tm_wday),
        static_cast<std::uint16_t>(local.tm_mday),
        static_cast<std::uint16_t>(local.tm_hour),
        static_cast<std::uint16_t>(local.tm_min),
        static_cast<std::uint16_t>(std::min(local.tm_sec, 59)),  // no leap second in the record
        info.modifiedMilliseconds,
    };
    context.device.IPTimeToFileTime(time, out);
}

// Links block k to k - 1 and k + 1. The last block is no exception: in a chain of three, block 2
// names 3 as its next.
void FillBlockHeader(std::uint8_t* block, std::uint32_t k) {
    using namespace sysformat;
    StoreLe16(block + kBlockIndexOffset, static_cast<std::uint16_t>(k));
    StoreLe16(block + kPrevIndexOffset,
              k == 0 ? kNoPreviousBlock : static_cast<std::uint16_t>(k - 1));
    StoreLe16(block + kNextIndexOffset, static_cast<std::uint16_t>(k + 1));
    for (std::size_t i = 0; i < std::size(kFixedWordOffsets); ++i) {
        StoreLe16(block + kFixedWordOffsets[i], kFixedWordValues[i]);
    }
    // The check is summed over the whole block with this field at 0; the real value is stored
    // afterwards.
    StoreLe16(block + kCheckOffset, 0);
}

}  // namespace

std::uint64_t SysBlockCount(std::uint64_t fileSize, std::uint32_t blockSize) {
    using namespace sysformat;
    // Without this test a block size below a header's size would wrap the unsigned subtractions
    // that follow.
    if (fileSize == 0 || blockSize <= kFileHeaderSize) {
        return 0;
    }
    const std::uint64_t first = blockSize - kFileHeaderSize;
    const std::uint64_t later = blockSize - kBlockHeaderSize;
    // Block 0 carries less data than the later ones, and the rest is rounded up. With 2048-byte
    // blocks, first is 1792 and later 2032: a file of 5000 bytes leaves 3208, which takes 2 more
    // blocks, 3 in all.
    return fileSize <= first ? 1 : 1 + (fileSize - first + later - 1) / later;
}

bool SysChainFits(std::uint32_t start, std::uint32_t blockSize, std::uint32_t sectorSize,
                  std::uint64_t fileSize) {
    // The NOR flash is programmed in 16-bit words: blocks start and end on even addresses.
    if (blockSize <= sysformat::kFileHeaderSize || blockSize % device::kNorWordSize != 0 ||
        start % device::kNorWordSize != 0 || sectorSize < blockSize || start >= device::kNorSize) {
        return false;
    }
    const std::uint64_t blocks = SysBlockCount(fileSize, blockSize);
    // start is known to lie below the chip's end here, so the subtraction cannot wrap; the product
    // is taken in 64 bits. An empty file needs 0 blocks and passes.
    return blocks <= sysformat::kMaxChainBlocks && blocks * blockSize <= device::kNorSize - start;
}

StepStatus WriteSysFile(JobContext& context) {
    using namespace sysformat;
    FlashJob& job = context.job;
    JobDisplay& display = context.display;
    const std::uint32_t blockSize = job.sysBlockSize;
    // A negative size becomes 0; cast directly it would turn into one of more than 2 GiB.
    const auto fileSize = static_cast<std::uint32_t>(std::max(job.sysFileSize, 0));

    auto file = platform::File::OpenForReading(job.sysPath);
    const auto info = file.Info();
    if (!info) {
        ShowError(display, ids::kFileOpenFailed, job.sysPath);
        return kStepFailedAndShown;
    }
    // Read, never mapped: a mapped file that another process shortens kills the program.
    if (!info->regular || info->size == 0) {
        ShowError(display, ids::kFileMappingError, job.sysPath);
        return kStepFailedAndShown;
    }
    std::uint8_t fileTime[kFileTimeSize];
    FileTimeOf(context, *info, fileTime);

    if (!SysChainFits(job.sysPartitionStart, blockSize, job.sysSectorSize, fileSize)) {
        ShowError(display, ids::kPartitionInfoFailed);
        return kStepFailedAndShown;
    }
    // The chain fits the flash, so the file's copy is never larger than the NOR flash.
    const WorkBuffer content = AllocateWorkBuffer(fileSize, device::kErasedByte);
    const WorkBuffer block = AllocateWorkBuffer(blockSize, device::kErasedByte);
    if (!content || !block) {
        ShowError(display, ids::kWorkMemoryFailed, kSysWriteLabel);
        return kStepFailedAndShown;
    }
    // The size measured before the job: a file that has shrunk since is a failed read, one
    // that has grown is taken as measured.
    if (file.ReadUpTo(content.get(), fileSize) != fileSize) {
        ShowError(display, ids::kFileReadFailed, job.sysPath);
        return kStepFailedAndShown;
    }
    file.Close();
    if (context.recordFiles) {
        context.outcome.files.push_back({"sys", 0, job.sysPath, job.sysPartitionStart, fileSize,
                                         Sha256Hex(content.get(), fileSize)});
    }

    // At least 1, because SysChainFits refuses a sector smaller than a block; the remainder taken
    // by it below would otherwise divide by zero.
    const std::uint32_t blocksPerStep = job.sysSectorSize / blockSize;
    std::uint64_t source = 0;
    for (std::uint32_t k = 0; source < fileSize; ++k) {
        // Asked between blocks: those already programmed stay in the flash.
        if (StopsHere(context)) {
            return kStepFailedAndShown;
        }
        std::uint8_t* bytes = block.get();
        // Needed on each turn: a short last block would otherwise keep the previous block's bytes
        // behind its data, and they would enter its check.
        std::memset(bytes, device::kErasedByte, blockSize);
        std::uint32_t dataOffset = kBlockHeaderSize;
        if (k == 0) {
            std::memset(bytes, 0x00, kFileHeaderSize);
            StoreLe32(bytes + kFileSizeOffset, fileSize);
            StoreLe32(bytes + kFileHeaderFixedOffset, kFileHeaderFixedValue);
            std::memcpy(bytes + kFileTimeOffset, fileTime, kFileTimeSize);
            std::memcpy(bytes + kFileNameOffset, sdk::kSysFileName, kFileNameSize);
            dataOffset = kFileHeaderSize;
        }
        // Comes after the clearing of block 0's first 256 bytes, which would wipe these 16.
        FillBlockHeader(bytes, k);
        // A 5000-byte file in 2048-byte blocks is carried as 1792, 2032 and 1176 bytes.
        const auto carried = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(blockSize - dataOffset, fileSize - source));
        std::memcpy(bytes + dataOffset, content.get() + source, carried);
        source += carried;
        // Last change to the block, as the sum covers header, data and padding. A sum of 0x12345
        // keeps 0x345 and gives the check 0xCBA.
        StoreLe16(bytes + kCheckOffset,
                  BlockCheck(SumBlockBytes(bytes, static_cast<std::int32_t>(blockSize))));
        const std::uint32_t address = job.sysPartitionStart + k * blockSize;
        if (context.device.fmWriteDataBuffer(job.deviceHandle, bytes, address,
                                             blockSize / device::kNorWordSize) != 0 ||
            (job.verifyAfterWrite && !NorHolds(context, address, bytes, blockSize))) {
            ShowError(display, ids::kFlashWriteFailed, kSysWriteLabel);
            return kStepFailedAndShown;
        }
        // With 64 KiB sectors and 2 KiB blocks the progress moves after blocks 31, 63 and so on; a
        // last group that is not full gives no step.
        if ((k + 1) % blocksPerStep == 0) {
            StepProgress(job, display);
        }
    }
    return kStepDone;
}

}  // namespace veldmark
