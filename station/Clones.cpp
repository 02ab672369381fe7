#include "station/Clones.h"

#include <nlohmann/json.hpp>

#include "station/Heartbeat.h"

namespace veldmark::station {

namespace {

// The words every clone's message starts with: a line's engineers search the rows for them.
constexpr const char* kCloneWords = "the same identity on two boards";

std::string IdentityText(const store::IdentitySeen& seen) {
    if (seen.serialValid && seen.macValid) {
        return seen.serialText + " with MAC " + seen.mac;
    }
    return seen.serialValid ? "serial number " + seen.serialText : "MAC " + seen.mac;
}

std::string CarrierText(const IdentityCarrier& carrier) {
    std::string text = "board " + std::to_string(carrier.board);
    if (!carrier.station.empty()) {
        text += " of station " + carrier.station;
    }
    return text;
}

}  // namespace

bool SameIdentity(const store::IdentitySeen& a, const store::IdentitySeen& b) {
    const bool serial =
        a.serialValid && b.serialValid && !a.serialHex.empty() && a.serialHex == b.serialHex;
    const bool mac = a.macValid && b.macValid && !a.mac.empty() && a.mac == b.mac;
    return serial || mac;
}

std::vector<IdentityCarrier> CarriersElsewhere(const std::vector<store::StationBeat>& beats,
                                               const std::string& station, const std::string& host,
                                               const store::IdentitySeen& seen,
                                               store::UtcMilliseconds now) {
    std::vector<IdentityCarrier> carriers;
    for (const store::StationBeat& beat : beats) {
        if ((beat.station == station && beat.host == host) ||
            StateOf(beat, now) != StationState::Up) {
            continue;
        }
        const auto heads = nlohmann::json::parse(beat.heads, nullptr, false);
        if (!heads.is_array()) {
            continue;
        }
        for (const auto& head : heads) {
            if (!head.is_object() || head.value("state", "") == "empty") {
                continue;
            }
            // A heartbeat of an earlier version names the serial number by its text alone.
            store::IdentitySeen there;
            there.serialHex = head.value("serial_hex", "");
            there.serialValid = !there.serialHex.empty();
            there.mac = head.value("mac", "");
            there.macValid = !there.mac.empty();
            store::IdentitySeen here = seen;
            if (there.serialHex.empty() && !head.value("serial", "").empty()) {
                there.serialHex = head.value("serial", "");
                there.serialValid = true;
                here.serialHex = seen.serialText;
            }
            if (SameIdentity(here, there)) {
                carriers.push_back({beat.station, head.value("board", 0)});
            }
        }
    }
    return carriers;
}

std::string CloneText(std::int32_t board, const store::IdentitySeen& seen,
                      const std::vector<IdentityCarrier>& others) {
    std::string text = std::string(kCloneWords) + ": board " + std::to_string(board) + " carries " +
                       IdentityText(seen) + ", as ";
    for (std::size_t i = 0; i < others.size(); ++i) {
        text += i == 0 ? "" : i + 1 == others.size() ? " and " : ", ";
        text += CarrierText(others[i]);
    }
    return text + (others.size() == 1 ? " does" : " do");
}

std::string ClonedPassText(std::int32_t board, const store::IdentitySeen& seen,
                           const std::string& recipe) {
    return std::string(kCloneWords) + ": board " + std::to_string(board) + " carries " +
           IdentityText(seen) + " of a board that passed " + recipe +
           ", but its NOR flash does not hold what that pass wrote";
}

}  // namespace veldmark::station
