#include "session/JobRunner.h"

#include <algorithm>

#include "device/BoardLayout.h"
#include "flash/NorImageWriter.h"
#include "flash/PartitionLookup.h"
#include "flash/ReadBack.h"
#include "flash/Sha256.h"
#include "flash/SpiBootWriter.h"
#include "flash/SysFileWriter.h"
#include "flash/SystemData.h"
#include "flash/WorkBuffer.h"
#include "job/InputValidation.h"
#include "job/Progress.h"
#include "job/SdkFiles.h"
#include "platform/Registry.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

constexpr const char* kUpdateLabel = "ｼｽﾃﾑﾃﾞｰﾀ更新";
// Named as the SYS file writer names its file in the same message.
constexpr const char* kRomWriteLabel = "romﾌｧｲﾙ";
constexpr std::size_t kRegistryPathBufferSize = 256;

// The SDK folder as the registry names it now; the folder found at start-up when it cannot be
// read whole.
std::string SdkFolder(const JobContext& context) {
    const auto key =
        platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, sdk::kPathKey);
    char path[kRegistryPathBufferSize];
    if (key && key->QueryString(sdk::kPathValue, path, sizeof path)) {
        return path;
    }
    return context.startupSdkPath;
}

// Both SPI boot files where the SPI flash differs from them; one progress step for the two.
// False when a stop request ended the job before one of them (each is written whole).
bool WriteSpiBootFiles(JobContext& context) {
    const std::string folder = SdkFolder(context);
    const struct {
        const char* name;
        std::uint32_t address;
    } files[] = {{sdk::kSpiBootFileName, layout::kSpiBootFileAddress},
                 {sdk::kSpiBoot2FileName, layout::kSpiBoot2FileAddress}};
    for (const auto& file : files) {
        if (StopsHere(context)) {
            return false;
        }
        if (const auto path = JoinSdkPath(folder, file.name)) {
            WriteSpiBootFile(context, *path, file.address);
        } else {
            ShowError(context.display, ids::kFileOpenFailed, folder + "/" + file.name);
        }
    }
    StepProgress(context.job, context.display);
    return true;
}

// Verify after write of the ROM: the library programmed the file from NOR address 0.
bool RomIsInTheFlash(JobContext& context) {
    const std::uint32_t size = CheckImageFile(context.job.romPath, 0).value_or(0);
    const WorkBuffer rom = AllocateWorkBuffer(size, 0);
    return size > 0 && rom &&
           ReadWholeFile(context.job.romPath, rom.get(), static_cast<std::int32_t>(size)) == 0 &&
           NorHolds(context, 0, rom.get(), size);
}

StepStatus EndWithFailure(JobContext& context) {
    EndJob(context);
    return kStepFailedAndShown;
}

// Reads the record back from the layout's NOR place and shows "完了..." with any warnings.
StepStatus Complete(JobContext& context, std::uint32_t recordAddress) {
    std::string warnings;
    SystemDataRecord readBack{};
    if (context.device.fmReadDataBuffer(context.job.deviceHandle, readBack.data(), recordAddress,
                                        layout::kSystemDataSize / device::kNorWordSize) != 0) {
        // The window's status line has always stayed silent about it; the record does not.
        context.outcome.identityUnread = true;
    } else {
        context.outcome.identityAtEnd = readBack;
        if (CheckSerialNumber(readBack.data()) != 0) {
            warnings += kInvalidSerialWarning;
            context.outcome.serialWarning = true;
        }
        if (CheckMacAddress(readBack.data()) != 0) {
            context.outcome.macWarning = true;
            if (!warnings.empty()) {
                warnings += ",";
            }
            warnings += kInvalidMacWarning;
        }
    }
    context.display.SetProgressPosition(kProgressFull);
    context.display.SetStatusText(kCompletionText + warnings);
    context.outcome.completed = true;
    EndJob(context);
    return kStepDone;
}

// The capture and the SPI boot files, the start of both sequences.
bool CaptureAndWriteBootFiles(JobContext& context) {
    if (ReadSystemDataFromSpi(context, kIdentityCaptureLabel) != 0) {
        return false;
    }
    context.outcome.captured = true;
    if (context.onCaptured) {
        context.onCaptured();
    }
    StepProgress(context.job, context.display);
    return WriteSpiBootFiles(context);
}

}  // namespace

StepStatus RunLinuxSequence(JobContext& context) {
    FlashJob& job = context.job;
    if (StopsHere(context) || !CaptureAndWriteBootFiles(context)) {
        return EndWithFailure(context);
    }
    if (job.chipErase && EraseNorChip(context) != 0) {
        return EndWithFailure(context);
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (job.slotEnabled[slot] && StopsHere(context)) {
            return EndWithFailure(context);
        }
        if (job.slotEnabled[slot] &&
            WriteNorImage(context, job.slotFile[slot], job.slotAddress[slot], job.slotEnd[slot],
                          job.slotSize[slot], kImageSlots[slot].messageLabel) != 0) {
            return EndWithFailure(context);
        }
    }
    // After every other write, so that no image can cover the record again.
    if (job.writeSystemData) {
        if (StopsHere(context) || UpdateSystemDataLinux(context, kUpdateLabel) != 0) {
            return EndWithFailure(context);
        }
        StepProgress(job, context.display);
    }
    return Complete(context, layout::kLinuxSystemDataAddress);
}

StepStatus RunLegacySdkSequence(JobContext& context) {
    FlashJob& job = context.job;
    JobDisplay& display = context.display;
    if (StopsHere(context) || !CaptureAndWriteBootFiles(context)) {
        return EndWithFailure(context);
    }
    if (EraseNorChip(context) != 0 || StopsHere(context)) {
        return EndWithFailure(context);
    }
    display.SetStatusText(res::Format(ids::kStatusRomWrite));
    // A failed ROM leaves nothing to look the partition up in: reported as itself.
    if (context.device.fmWriteProgram(job.deviceHandle, job.romPath.c_str()) != 0 ||
        (job.verifyAfterWrite && !RomIsInTheFlash(context))) {
        ShowError(display, ids::kFlashWriteFailed, kRomWriteLabel);
        display.SetStatusText(res::Format(ids::kStatusBlank));
        return EndWithFailure(context);
    }
    if (context.recordFiles) {
        context.outcome.files.push_back({"rom", 0, job.romPath, 0,
                                         CheckImageFile(job.romPath, 0).value_or(0),
                                         Sha256OfFile(job.romPath).value_or("")});
    }
    StepProgress(job, display);

    // After the chip erase, the record read here is the one the ROM file brought.
    PartitionInfo info;
    const bool found = FindSystemPartition(context.device, job.deviceHandle, info) == 0;
    if (!found || !SysChainFits(info.start(), info.blockSize(), info.sectorSize(),
                                static_cast<std::uint64_t>(std::max(job.sysFileSize, 0)))) {
        CloseBoard(context);  // before the box, as the lookup has always done
        ShowError(display, ids::kPartitionInfoFailed);
        display.SetStatusText(res::Format(ids::kStatusBlank));
        return EndWithFailure(context);
    }
    job.sysPartitionStart = info.start();
    job.sysBlockSize = info.blockSize();
    job.sysSectorSize = info.sectorSize();

    display.SetStatusText(res::Format(ids::kStatusSysWrite));
    if (WriteSysFile(context) != 0) {
        return EndWithFailure(context);
    }
    if (StopsHere(context) || UpdateSystemDataLegacy(context, kUpdateLabel) != 0) {
        return EndWithFailure(context);
    }
    StepProgress(job, display);
    return Complete(context, layout::kLegacySystemDataAddress);
}

std::uint32_t JobThreadProc(JobContext& context) {
    if (context.job.legacySdkMode) {
        RunLegacySdkSequence(context);
    } else {
        RunLinuxSequence(context);
    }
    return 0;
}

}  // namespace veldmark
