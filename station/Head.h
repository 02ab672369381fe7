// A head of a station's fixture: the board number it holds, and what it shows of that board.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace veldmark::station {

// A head's life: empty until a board is attached; attached until its run starts (at once, or on
// the operator's start); running; then passed or failed until the board is taken out. A board
// that passed the same recipe version before is done, and is not written again unless the
// operator asks for it.
enum class HeadState { Empty, Attached, Running, Passed, Failed, Done };

inline constexpr HeadState kHeadStates[] = {HeadState::Empty,   HeadState::Attached,
                                            HeadState::Running, HeadState::Passed,
                                            HeadState::Failed,  HeadState::Done};

constexpr const char* HeadStateText(HeadState state) {
    switch (state) {
        case HeadState::Empty:
            return "empty";
        case HeadState::Attached:
            return "attached";
        case HeadState::Running:
            return "running";
        case HeadState::Passed:
            return "passed";
        case HeadState::Failed:
            return "failed";
        case HeadState::Done:
            return "done";
    }
    return "";
}

// What a head shows, as one moment's copy.
struct HeadView {
    std::int32_t board = 0;
    HeadState state = HeadState::Empty;
    std::string status;  // the job's own status text
    int progress = 0;    // 0 to 100
    // The board's identity, once read: its serial number's text and hex, and its MAC.
    std::string serialText;
    std::string serialHex;
    std::string mac;
    double seconds = 0;  // since the run started (running), or what it took (passed, failed)
    std::string reason;  // failed: the message that ended the run, and why
    std::string jobId;   // the image or SDK restore job's, once it has begun
    // Passed, with a label: "printed: WHERE", or "not printed: WHY" (the board passed all the
    // same).
    std::string label;
};

// A head as the console's JSON lines, the web page and the API give it: type "head", board,
// state, status, progress, serial, serial_hex, mac, seconds (tenths), and reason, job_id and
// label when there is one.
nlohmann::ordered_json HeadViewJson(const HeadView& head);

// A fixture's board numbers as --heads gives them: "1-4", "1,3", "2,5-7". Each is 1 to 255 and
// given once; in order.
Result<std::vector<std::int32_t>> ParseHeadList(const std::string& text);

}  // namespace veldmark::station
