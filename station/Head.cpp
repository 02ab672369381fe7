/*
 * Turns one head's view into a JSON object, and a list such as "2,5-7" into board numbers. The two
 * jobs share no state. The list is cut at its commas and each item at its first dash, and every
 * number passes through one range check. The first bad item ends the parse, so a caller gets
 * either the whole list or one message that quotes it.
 */
#include "station/Head.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "device/FlashGeometry.h"

namespace veldmark::station {

nlohmann::ordered_json HeadViewJson(const HeadView& head) {
    // The ordered type keeps the keys as inserted. Seconds are rounded to tenths: 12.34 becomes
    // 123.4, then 123, then 12.3.
    nlohmann::ordered_json json = {{"type", "head"},
                                   {"board", head.board},
                                   {"state", HeadStateText(head.state)},
                                   {"status", head.status},
                                   {"progress", head.progress},
                                   {"serial", head.serialText},
                                   {"serial_hex", head.serialHex},
                                   {"mac", head.mac},
                                   {"seconds", std::round(head.seconds * 10) / 10}};
    if (!head.reason.empty()) {
        json["reason"] = head.reason;
    }
    if (!head.jobId.empty()) {
        json["job_id"] = head.jobId;
    }
    if (!head.label.empty()) {
        json["label"] = head.label;
    }
    return json;
}

namespace {

// A board number of the list: 1 to the highest a board can have.
Result<std::int32_t> BoardNumber(std::string_view text, const std::string& list) {
    std::int32_t number = 0;
    // from_chars skips no spaces and stops at the first character that doesn't fit, so "3x" parses
    // as 3 and is refused only because end falls short of the text's end. A number too large for
    // 32 bits comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1 ||
        number >= device::kMaxBoards) {
        return Failure{"\"" + list + "\" is no list of heads: \"" + std::string(text) +
                       "\" is no board number (1 to " + std::to_string(device::kMaxBoards - 1) +
                       ")"};
    }
    return number;
}

}  // namespace

Result<std::vector<std::int32_t>> ParseHeadList(const std::string& text) {
    std::vector<std::int32_t> heads;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        // Without a comma this takes all that is left. A trailing or doubled comma, like an empty
        // list, gives an empty item, which BoardNumber refuses.
        const std::string_view item = rest.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto first = BoardNumber(item.substr(0, dash), text);
        if (!first) {
            return first.failure();
        }
        std::int32_t last = *first;
        if (dash != std::string_view::npos) {
            const auto end = BoardNumber(item.substr(dash + 1), text);
            if (!end) {
                return end.failure();
            }
            if (*end < *first) {
                return Failure{"\"" + text + "\" is no list of heads: " + std::string(item) +
                               " runs backwards"};
            }
            last = *end;
        }
        // A single number is a range of one. Overlaps count as repeats: "1-3,2" fails at board 2.
        for (std::int32_t board = *first; board <= last; ++board) {
            if (std::find(heads.begin(), heads.end(), board) != heads.end()) {
                return Failure{"\"" + text + "\" is no list of heads: board " +
                               std::to_string(board) + " is given twice"};
            }
            heads.push_back(board);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest = rest.substr(comma + 1);
    }
    // "5-7,2" comes back as 2, 5, 6, 7.
    std::sort(heads.begin(), heads.end());
    return heads;
}

}  // namespace veldmark::station
