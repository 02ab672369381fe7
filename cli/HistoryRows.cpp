#include "cli/HistoryRows.h"

#include <cstdio>

#include "platform/TextUtil.h"

namespace veldmark::cli {

// The identity at the start, what the job did with it, and the identity at the end where the job
// gave one.
std::string TableLine(const store::JobRow& job) {
    const auto start = job.identityAtStart ? job.identityAtStart : job.identityAtEnd;
    const bool changed =
        job.identityAtEnd && start &&
        (job.identityAtEnd->serialHex != start->serialHex || job.identityAtEnd->mac != start->mac);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", job.seconds);
    char line[512];
    std::snprintf(line, sizeof line, kTableFormat, job.startedAt.c_str(), job.station.c_str(),
                  std::to_string(job.board).c_str(), job.kind.c_str(), job.result.c_str(),
                  start ? start->serialText.c_str() : "-", start ? start->mac.c_str() : "-",
                  job.identityAction.empty() ? "-" : job.identityAction.c_str(),
                  changed ? job.identityAtEnd->serialText.c_str() : "-",
                  changed ? job.identityAtEnd->mac.c_str() : "-", seconds);
    // A station's name and a board's texts are whatever was written: shown, never obeyed.
    return platform::TerminalSafe(line);
}

}  // namespace veldmark::cli
