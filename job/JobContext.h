// Everything a job works with: its state, the captured identity record, the board and the
// front end. The execute command fills it before the worker starts; from then on it is the
// worker's until the worker's last act.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/BoardLayout.h"
#include "device/DeviceLibrary.h"
#include "job/FlashJob.h"
#include "job/JobDisplay.h"

namespace veldmark {

// What a step of a job on a board gives back: done, or failed after the message box it showed
// itself, which says all there is to say (its caller shows nothing more and ends the job).
enum StepStatus : std::int32_t { kStepDone = 0, kStepFailedAndShown = -1 };

using SystemDataRecord = std::array<std::uint8_t, layout::kSystemDataSize>;

// A file the job read, as its record names it.
struct JobFile {
    std::string role;  // "image", "spi-boot", "spi-boot2", "rom" or "sys"
    int slot = 0;      // an image's slot, 1 to 5
    std::string path;
    std::uint32_t address = 0;  // where it goes: a NOR or SPI flash address
    std::uint64_t size = 0;
    std::string sha256;  // of the bytes the job read, in hex
};

// An entry of the pools' ledger that pairs the board's serial number or MAC with another, or
// that another board was found carrying: the same identity on two boards.
struct IdentityClash {
    std::string serialHex;  // empty where the entry holds the MAC alone
    std::string serialText;
    std::string mac;  // empty where it holds the serial number alone
    std::string state;
    std::int32_t board = 0;
    std::string station;
};

// What a job did with the board's identity record beyond capturing it: kept it, gave a new
// board one from a pool (or replaced one, for rework), found on the board an identity the pools'
// ledger had reserved and not yet seen arrive (reconciled), or one within a pool's ranges that
// it did not hold at all (found).
struct IdentityNote {
    std::string action;     // "kept", "provisioned", "replaced", "reconciled" or "found"
    std::string serialHex;  // the identity the board carries at the end
    std::string serialText;
    std::string mac;
    std::string pool;    // the pool it came from, where one did
    bool found = false;  // new to the ledger, which now holds it as this board's
    std::vector<IdentityClash> clashes;
    std::string retiredSerialHex;  // replaced: the identity retired
    std::string retiredMac;
    // replaced, but the ledger held no identity committed to this board: nothing was retired
    bool nothingRetired = false;

    bool duplicate() const { return !clashes.empty(); }
};

// What the last job came to, for a front end that reports it after the job.
struct JobOutcome {
    bool started = false;      // the execute command handed the job to the worker
    bool completed = false;    // the job reached "完了..."
    bool interrupted = false;  // a stop request ended it at a safe point
    bool serialWarning = false;
    bool macWarning = false;
    // The identity record could not be read back at the job's end, so it was never checked.
    bool identityUnread = false;
    // The identity record as read back at the job's end, when it was.
    std::optional<std::array<std::uint8_t, layout::kSystemDataSize>> identityAtEnd;
    std::optional<IdentityNote> identity;
    // Verify after write: the first address where the flash did not hold what was written.
    std::optional<std::uint32_t> firstDifference;
    bool captured = false;  // the identity record was read from the SPI flash
    // The job failed and its board was no longer attached at its end: taken out during it, not
    // a fault of the flash.
    bool takenOut = false;
    std::vector<JobFile> files;
    // What the job did on the board, for its summary; a call counts once it has succeeded.
    std::uint64_t bytesWritten = 0;    // programmed into either flash
    std::uint32_t sectorsErased = 0;   // NOR sectors
    std::uint32_t sectorsSkipped = 0;  // NOR sector erases skip-unchanged left out
    double seconds = 0;                // from the execute command to the job's end
};

struct JobContext {
    FlashJob& job;
    SystemDataRecord& systemData;
    device::DeviceLibrary& device;
    JobDisplay& display;
    std::string startupSdkPath;  // the SDK folder found at start-up
    JobOutcome outcome{};
    // Whether the job's record is kept: the files the job reads are then hashed.
    bool recordFiles = false;
    // Called by EndJob between closing the board and unlocking the controls: the job's record.
    std::function<void()> beforeUnlock{};
    // Called once the identity record has been read from the SPI flash, before anything is
    // erased: a job that dies from here on can still be found by the identity it touched.
    std::function<void()> onCaptured{};
    // Asked at each safe point, from the job's thread: true ends the job there. Without it a job
    // always runs to its end, as the window's jobs do.
    std::function<bool()> stopRequested{};
};

// A safe point: where the flash holds nothing half done that a later job could not finish (never
// between an SPI boot file's erase and its programming, nor inside the identity record's
// sector). When a stop has been requested, shows the job's interruption and gives true: the job
// then ends as after a failure.
bool StopsHere(JobContext& context);

// Closes the job's board, if one is open, and clears the handle.
void CloseBoard(JobContext& context);

// Every job's last acts, whichever way it ends: the board closed and the handle cleared, then
// the controls given back, so that no second job can start on a board this one still holds.
void EndJob(JobContext& context);

}  // namespace veldmark
