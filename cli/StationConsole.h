// What a station shows on its console. On a terminal: a table redrawn in place on standard error,
// one line per head (state, progress, serial number, MAC, time, and the status text or why it
// failed) and the session's counters below it. Elsewhere: a line on standard output for each
// head that changes state, or with --json a JSON object.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "cli/ConsoleDisplay.h"
#include "station/Station.h"

namespace veldmark::cli {

class StationConsole final : public station::StationEvents {
  public:
    // title: the recipe the station runs, as the table's head line says it.
    StationConsole(ConsoleDisplay& display, std::FILE* terminal, std::string title);
    ~StationConsole() override;
    StationConsole(const StationConsole&) = delete;
    StationConsole& operator=(const StationConsole&) = delete;

    // Where the counters come from (the station, once there is one).
    void CountFrom(std::function<station::StationCounters()> counters) {
        counters_ = std::move(counters);
    }

    void HeadChanged(const station::HeadView& head) override;
    void Said(const std::string& text) override;

  private:
    void Redraw();
    void Erase();
    std::string CountersText() const;

    ConsoleDisplay& display_;
    std::FILE* terminal_;  // the table's, on a terminal; null elsewhere
    std::string title_;
    std::function<station::StationCounters()> counters_;
    std::mutex mutex_;
    std::map<std::int32_t, station::HeadView> heads_;
    int linesDrawn_ = 0;
};

// The line cut to what fits in so many terminal columns (UTF-8; East Asia's wide characters
// take two), never within a character.
std::string FitToColumns(const std::string& line, int columns);
// A head's line: board, state, progress, serial number, MAC, elapsed and the status text (or,
// failed, the reason).
std::string HeadLine(const station::HeadView& head);

}  // namespace veldmark::cli
