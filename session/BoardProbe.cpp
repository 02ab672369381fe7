/*
 * Finds the attached boards by way of a child process, with both sides of the exchange here.
 * RunBoardProbe, in the child, loads the library, enumerates once and writes one line of JSON;
 * ProbeBoards starts that child, waits a limited time for the line, ends the child and only then
 * judges what it got.
 */
#include "session/BoardProbe.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "device/DeviceLibraryLoader.h"
#include "platform/ChildProcess.h"
#include "platform/Console.h"
#include "session/LineReader.h"

namespace veldmark {

int RunBoardProbe(std::FILE* output) {
    // The library may tell a person where it looked for boards; the probe's line says all.
    platform::DiscardStream(stderr);
    // The line is flushed at once because output to a pipe is buffered, and the reader waits for a
    // whole line.
    const auto tell = [output](const nlohmann::json& line) {
        std::fputs((line.dump() + "\n").c_str(), output);
        std::fflush(output);
    };
    device::DeviceLibraryLoadError error;
    const auto library = device::LoadDeviceLibrary(error);
    if (!library) {
        tell({{"error", "the board access library " + error.library + " cannot be loaded: " +
                            (error.missingFunction.empty()
                                 ? error.detail
                                 : "it has no function " + error.missingFunction)}});
        return 1;
    }
    std::int32_t table[device::kMaxBoards] = {};
    const std::int32_t count = library->EnumAttachIPDev(table);
    // Only a negative count is a failure; zero boards is a valid answer and is told as an empty
    // list.
    if (count < 0) {
        tell({{"error", "EnumAttachIPDev failed (" + std::to_string(count) + ")"}});
        return 1;
    }
    nlohmann::json boards = nlohmann::json::array();
    // The count may be larger than the table, so reading stops at the table's end.
    for (std::int32_t i = 0; i < std::min<std::int32_t>(count, device::kMaxBoards); ++i) {
        boards.push_back(table[i]);
    }
    tell({{"boards", boards}});
    return 0;
}

Result<std::vector<std::int32_t>> ProbeBoards(std::chrono::milliseconds timeout,
                                              const std::string& program) {
    auto started = platform::ChildProcess::Start(program, {kBoardProbeArgument}, {});
    if (!started) {
        return Failure{"the board probe could not start: " + started.reason()};
    }
    const std::unique_ptr<platform::ChildProcess> child = std::move(*started);
    child->CloseInput();
    std::string line;
    LineReader::Got got;
    {
        LineReader lines(
            [&child](char* buffer, std::size_t size) { return child->Read(buffer, size); });
        got = lines.Next(line, timeout);
        // The kill has to come before Wait, which could otherwise wait on a probe that never ends.
        if (got == LineReader::Got::Silence) {
            child->Kill();  // the reader ends with its pipe
        }
    }
    // Waited for on every path, before any of the returns below, so that no ended child is left
    // behind.
    const std::string ended = child->Wait();
    if (got == LineReader::Got::Silence) {
        return Failure{"the board probe said nothing for " + std::to_string(timeout.count()) +
                       " ms and was ended"};
    }
    if (got == LineReader::Got::End) {
        return Failure{"the board probe ended (" + ended + ") without a list of boards"};
    }
    // With exceptions turned off, a malformed line gives a discarded value that is no object, and
    // so ends in the failure for a line without a list.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_object() && json.contains("error") && json["error"].is_string()) {
        return Failure{json["error"].get<std::string>()};
    }
    if (!json.is_object() || !json.contains("boards") || !json["boards"].is_array()) {
        return Failure{"the board probe said what is no list of boards: " + line};
    }
    std::vector<std::int32_t> boards;
    for (const auto& board : json["boards"]) {
        // One wrong entry rejects the whole list: [1,"2"] is a failure, not board 1 alone.
        if (!board.is_number_integer()) {
            return Failure{"the board probe said what is no list of boards: " + line};
        }
        boards.push_back(board.get<std::int32_t>());
    }
    return boards;
}

}  // namespace veldmark
