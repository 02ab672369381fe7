// Injected faults: the bench's "faults" file names, per operation, which of its calls fail, and
// which program calls leave one byte unprogrammed while they report success.
//   # comment
//   fmWriteDataBuffer 3 7           the 3rd and 7th fmWriteDataBuffer calls fail
//   corrupt SPIFLASH_page_program 2 the 2nd page program returns 0, its middle byte unwritten
//   unplug fmSectorErase 40         the 40th sector erase finds its board gone, as do the
//                                   board's later calls
//   crash SPIFLASH_page_program 3   the 3rd page program ends the process inside the call (abort)
//   hang fmSectorErase 2            the 2nd sector erase never returns, until the process ends
// Calls are counted per operation from the library's load in the process, failing ones included.
// A "faults" file in a board's own folder applies to that board's calls only (its open, the
// calls on its handle, its close), counted per board; the bench's file counts every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "device/sim/MissingFiles.h"

namespace veldmark::sim {

// What the plan does to one call, in rising strength: where the bench's plan and a board's own
// plan both name a call, the stronger fault is done.
enum class Fault { None, Corrupt, Fail, Unplug, Hang, Crash };

class FaultPlan {
  public:
    using Calls = std::map<std::string, std::set<std::uint64_t>>;
    struct Parsed {
        Calls failing;
        Calls corrupting;
        Calls unplugging;
        Calls hanging;
        Calls crashing;
    };

    // Counts this call of the operation and says what the plan does to it. The file is read
    // again whenever it changes.
    Fault CountCall(const std::filesystem::path& faultsFile, const std::string& operation);

    // The plan as parsed from text; unknown lines are skipped.
    static Parsed Parse(const std::string& text);

  private:
    void Reload(const std::filesystem::path& faultsFile);

    std::map<std::string, std::uint64_t> callCounts_;
    Parsed plan_;
    std::string loadedStamp_;
    MissingFiles missing_;
};

}  // namespace veldmark::sim
