// Injected failures: the bench's "faults" file names, per operation, which of its calls fail.
//   # comment
//   fmWriteDataBuffer 3 7      the 3rd and 7th fmWriteDataBuffer calls fail
// Calls are counted per operation from the library's load in the process, failing ones included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace veldmark::sim {

class FaultPlan {
  public:
    // Counts this call of the operation and says whether the plan makes it fail. The file is read
    // again whenever it changes.
    bool CountCallAndCheckFailure(const std::filesystem::path& faultsFile,
                                  const std::string& operation);

    // The plan as parsed from text; unknown lines are skipped.
    static std::map<std::string, std::set<std::uint64_t>> Parse(const std::string& text);

  private:
    void Reload(const std::filesystem::path& faultsFile);

    std::map<std::string, std::uint64_t> callCounts_;
    std::map<std::string, std::set<std::uint64_t>> failingCalls_;
    std::string loadedStamp_;
};

}  // namespace veldmark::sim
