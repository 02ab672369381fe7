// A station's heads as its --json output tells them, and waits for a head's state: for the tests
// that run a station as a line would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace veldmark::test {

// The station's head events so far, by board, in order.
inline std::map<int, std::vector<nlohmann::json>> HeadEvents(const std::string& out) {
    std::map<int, std::vector<nlohmann::json>> events;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_object() && json.value("type", "") == "head") {
            events[json["board"].get<int>()].push_back(json);
        }
    }
    return events;
}

// The head events of what the station has written whole so far.
inline std::map<int, std::vector<nlohmann::json>> HeadEventsSoFar(const StartedProgram& station) {
    const std::string out = station.WrittenSoFar();
    return HeadEvents(out.substr(0, out.rfind('\n') + 1));
}

// Waits (60 s at most) until the head's last event is the state given, count times in all.
inline nlohmann::json WaitForState(const StartedProgram& station, int board,
                                   const std::string& state, int count = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto events = HeadEventsSoFar(station);
        int seen = 0;
        if (const auto head = events.find(board); head != events.end()) {
            for (const auto& event : head->second) {
                seen += event["state"] == state ? 1 : 0;
            }
            if (seen >= count && head->second.back()["state"] == state) {
                return head->second.back();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "head " << board << " never became " << state << ":\n"
                  << station.WrittenSoFar();
    return nlohmann::json::object();
}

// Waits (60 s at most) until the head has been in the state given, where it need not be the last
// (a board taken out empties its head at the next look): that event.
inline nlohmann::json WaitForEvent(const StartedProgram& station, int board,
                                   const std::string& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto events = HeadEventsSoFar(station);
        if (const auto head = events.find(board); head != events.end()) {
            for (const auto& event : head->second) {
                if (event["state"] == state) {
                    return event;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "head " << board << " was never " << state << ":\n" << station.WrittenSoFar();
    return nlohmann::json::object();
}

}  // namespace veldmark::test
