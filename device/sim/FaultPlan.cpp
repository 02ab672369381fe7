/*
 * Decides which calls of an operation are to misbehave. CountCall first lets Reload refresh the
 * plan from the faults file, then raises the operation's counter and looks the new number up in
 * the parsed sets. Counters live apart from the plan, so an edited file applies to the running
 * count and does not restart it. Nothing here locks, so callers must make their calls one at a
 * time, as the simulator does under its faults mutex.
 */
#include "device/sim/FaultPlan.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Paths.h"

namespace veldmark::sim {

FaultPlan::Parsed FaultPlan::Parse(const std::string& text) {
    Parsed plan;
    // A line's first word names its kind of fault; a line without one fails its calls.
    const std::map<std::string, Calls*> kinds = {{"corrupt", &plan.corrupting},
                                                 {"unplug", &plan.unplugging},
                                                 {"hang", &plan.hanging},
                                                 {"crash", &plan.crashing}};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string operation;
        if (!(words >> operation)) {
            continue;
        }
        // "fmSectorErase 40" has no kind word and goes to failing. In "unplug fmSectorErase 40"
        // the first word picks the set and the next one is read as the operation; a kind word
        // alone on its line is skipped.
        Calls* calls = &plan.failing;
        if (const auto kind = kinds.find(operation); kind != kinds.end()) {
            calls = kind->second;
            if (!(words >> operation)) {
                continue;
            }
        }
        std::string word;
        while (words >> word) {
            // Digits only: std::stoull would otherwise accept a sign and turn "-1" into a huge
            // number.
            if (word.find_first_not_of("0123456789") != std::string::npos) {
                continue;  // not a call number
            }
            try {
                std::size_t used = 0;
                const unsigned long long n = std::stoull(word, &used);
                // Calls count from 1, so 0 could never match. A number too large for the type
                // throws and is skipped, while the rest of the line still counts.
                if (used == word.size() && n > 0) {
                    (*calls)[operation].insert(n);
                }
            } catch (const std::exception&) {
                // not a call number: skipped
            }
        }
    }
    return plan;
}

void FaultPlan::Reload(const std::filesystem::path& faultsFile) {
    std::error_code error;
    std::string stamp;
    if (!missing_.Exists(faultsFile)) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    const auto size = error ? 0 : std::filesystem::file_size(faultsFile, error);
    const auto written = error ? std::filesystem::file_time_type{}
                               : std::filesystem::last_write_time(faultsFile, error);
    if (!error) {
        stamp = platform::Utf8FromPath(faultsFile) + ':' + std::to_string(size) + ':' +
                std::to_string(written.time_since_epoch().count());
    }
    // A missing file gives an empty stamp, equal to the initial loadedStamp_, so a bench without
    // faults returns here. Removing a loaded file changes the stamp to empty, and the plan is
    // cleared below.
    if (stamp == loadedStamp_) {
        return;
    }
    loadedStamp_ = stamp;
    plan_ = Parsed{};
    if (stamp.empty()) {
        return;
    }
    std::ifstream in(faultsFile);
    std::stringstream text;
    text << in.rdbuf();
    plan_ = Parse(text.str());
}

Fault FaultPlan::CountCall(const std::filesystem::path& faultsFile, const std::string& operation) {
    Reload(faultsFile);
    const std::uint64_t call = ++callCounts_[operation];
    const auto listed = [&](const Calls& calls) {
        const auto found = calls.find(operation);
        return found != calls.end() && found->second.count(call) > 0;
    };
    // Tested from strongest to weakest, so a call number listed under both crash and corrupt
    // crashes.
    if (listed(plan_.crashing)) {
        return Fault::Crash;
    }
    if (listed(plan_.hanging)) {
        return Fault::Hang;
    }
    if (listed(plan_.unplugging)) {
        return Fault::Unplug;
    }
    if (listed(plan_.failing)) {
        return Fault::Fail;
    }
    return listed(plan_.corrupting) ? Fault::Corrupt : Fault::None;
}

}  // namespace veldmark::sim
